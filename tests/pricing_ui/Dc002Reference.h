#pragma once

// Written by tools/mc_references --client-snowball (scripts/mc-references.sh); not edited
// by hand.

// The demo's client snowball DC002 (20001, 买, 000300.SH, 8,000,000 at 3500) as the demo
// data books it on 2026-12-14: start 20261113, maturity 20271114, knock-out 3605 on 11 monthly dates,
// knock-in 2625 on every close, 18 % a year; 243 open days on the demo calendar over
// its calendar years make its year of 242.3360656 open days. Valued on day 21 at 3,511.78
// (r 2.5 %, no dividend, 18.2 %) by the repository's Monte Carlo on that year, 4000000
// antithetic paths, seeded: the holder's value per unit of initial price.
namespace dc002 {

const int kStart = 20261113, kMaturity = 20271114, kToday = 20261214;
const char* const kObservations = "20261214_20270114_20270215_20270315_20270414_20270514_20270614_20270714_20270816_20270914_20271014";
const double kYear = 242.33606557377047;
const double kSpot = 3511.78;
const double kValueCloseToCome = 1.0496853, kValueCloseToComeError = 0.0000492;
const double kValueCloseKnown = 1.0505040, kValueCloseKnownError = 0.0000491;  // no knock-out

} // namespace dc002
