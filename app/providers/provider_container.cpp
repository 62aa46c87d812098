#include "providers/provider_container.h"

ProviderContainer::ProviderContainer(DatabaseHelper& db, Clock& clock) : db_(db), clock_(clock) {}

ProviderContainer::~ProviderContainer()
{
    slots_.clear();
    // Later objects may use earlier ones, so they go first.
    while (!order_.empty()) order_.pop_back();
}
