#pragma once

#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "stores/SysInfoLog.h"

#include <QStringList>

#include <cstddef>

// The desk-risk notices (source RISK, type 风控, information) posted since the
// log held `before` messages.
inline QStringList RiskNotices(size_t before)
{
    QStringList out;
    size_t index = 0;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        if (index++ >= before && info.Source == SIS_Risk && info.Type == 4 && info.Level == SIL_Information)
            out << FromLocal8(info.Text);
    });
    return out;
}
