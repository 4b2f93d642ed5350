#pragma once

// The information hosts with the dialog types their inline accessors need complete.
#include "info/infohistoryhost.h"
#include "info/infonewshost.h"
#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
