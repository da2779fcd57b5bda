#pragma once

#include <QString>

#include <cstdint>

class OptionStructure;

// The checks of a knock-out schedule that 组合定价, the snowball calculator
// and the books make alike, so that a trade one of them refuses to price is
// refused by all, with the same words.

// Whether the structure observes knock-outs on a schedule (雪球, 凤凰, 自动赎回).
bool HasKnockOutSchedule(const QString& structure);

// What is wrong with the schedule (dates yyyymmdd joined by "_") of a term
// from startDate to endDate: "无敲出观察日", "敲出观察日数量小于1",
// "首次敲出观察日小于起始日", "最后敲出观察日与到期日不符" or
// "敲出观察日未按顺序递增"; empty when it passes.
QString KnockOutScheduleFault(int32_t startDate, int32_t endDate, const QString& dates);

// The fault of a leg's schedule where its structure has one; empty otherwise.
QString LegScheduleFault(const OptionStructure& leg);
