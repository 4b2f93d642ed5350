#pragma once

// The information hosts with the dialog types their inline accessors need complete.
#include "info/infohistoryhost.h"
#include "info/infonewshost.h"
#include "info/tfrmhstkdetail.h"
#include "info/tfrmhtxdata.h"
#include "info/tfrmhtxprofitview.h"
#include "info/tfrmrecharge.h"
#include "info/tfrmuserlog.h"
