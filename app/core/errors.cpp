#include "core/errors.h"

QString errorText(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppException*>(&e)) return app->toString();
    return QString::fromUtf8(e.what());
}

QString errorMessage(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}
