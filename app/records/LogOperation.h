#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// The chat panel's record: a number and seven texts.
struct log_operation
{
    int32_t Number = 0;
    QString Texts[7];
};

Q_DECLARE_METATYPE(log_operation)
