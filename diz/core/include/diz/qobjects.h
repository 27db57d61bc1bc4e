// Every queue item of the engine core.
#pragma once

#include <diz/qdropcounts.h>
#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qerror.h>
#include <diz/qprintcommand.h>
#include <diz/qraster.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <diz/qswath.h>
#include <diz/qswathsize.h>
#include <diz/qtypes.h>
