#pragma once

#include <QStringList>

#include <vector>

// Rows of the opening data check, from the process-wide load log. No widgets.
namespace OpenDiskCheck {

constexpr int kColumnCount = 10;
constexpr int kCheckedKinds = 15;  // kinds 0 to 14

// Every recorded load, ascending by kind.
std::vector<QStringList> AllRows();
// One row per kind 0 to 14: the record, or "无数据" dated today.
std::vector<QStringList> CheckRows();

} // namespace OpenDiskCheck
