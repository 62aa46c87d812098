#pragma once

#include "repositories/debt_repository.h"
#include "services/reports_service.h"
