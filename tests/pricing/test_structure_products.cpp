#include "pricing/closed_form/StructureProducts.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/TradeOTC.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

using namespace pricing_test;

namespace {

enum Kind { DownOut, UpOut, DownIn, UpIn };

struct BarrierCase
{
    Kind kind;
    double H;
    bool call;
    double K;
    double sigma;
    double expected;
};

// Haug, "The Complete Guide to Option Pricing Formulas" (1998), p. 72, standard
// barrier options: S = 100, cash rebate 3, q = 0.04, r = 0.08, T = 0.5; tolerance 1e-4.
const BarrierCase kHaugBarrier[] = {
    {DownOut, 95, true, 90, 0.25, 9.0246},    {DownOut, 95, true, 100, 0.25, 6.7924},
    {DownOut, 95, true, 110, 0.25, 4.8759},   {DownOut, 100, true, 90, 0.25, 3.0000},
    {DownOut, 100, true, 100, 0.25, 3.0000},  {DownOut, 100, true, 110, 0.25, 3.0000},
    {UpOut, 105, true, 90, 0.25, 2.6789},     {UpOut, 105, true, 100, 0.25, 2.3580},
    {UpOut, 105, true, 110, 0.25, 2.3453},    {DownIn, 95, true, 90, 0.25, 7.7627},
    {DownIn, 95, true, 100, 0.25, 4.0109},    {DownIn, 95, true, 110, 0.25, 2.0576},
    {DownIn, 100, true, 90, 0.25, 13.8333},   {DownIn, 100, true, 100, 0.25, 7.8494},
    {DownIn, 100, true, 110, 0.25, 3.9795},   {UpIn, 105, true, 90, 0.25, 14.1112},
    {UpIn, 105, true, 100, 0.25, 8.4482},     {UpIn, 105, true, 110, 0.25, 4.5910},
    {DownOut, 95, true, 90, 0.30, 8.8334},    {DownOut, 95, true, 100, 0.30, 7.0285},
    {DownOut, 95, true, 110, 0.30, 5.4137},   {DownOut, 100, true, 90, 0.30, 3.0000},
    {DownOut, 100, true, 100, 0.30, 3.0000},  {DownOut, 100, true, 110, 0.30, 3.0000},
    {UpOut, 105, true, 90, 0.30, 2.6341},     {UpOut, 105, true, 100, 0.30, 2.4389},
    {UpOut, 105, true, 110, 0.30, 2.4315},    {DownIn, 95, true, 90, 0.30, 9.0093},
    {DownIn, 95, true, 100, 0.30, 5.1370},    {DownIn, 95, true, 110, 0.30, 2.8517},
    {DownIn, 100, true, 90, 0.30, 14.8816},   {DownIn, 100, true, 100, 0.30, 9.2045},
    {DownIn, 100, true, 110, 0.30, 5.3043},   {UpIn, 105, true, 90, 0.30, 15.2098},
    {UpIn, 105, true, 100, 0.30, 9.7278},     {UpIn, 105, true, 110, 0.30, 5.8350},
    {DownOut, 95, false, 90, 0.25, 2.2798},   {DownOut, 95, false, 100, 0.25, 2.2947},
    {DownOut, 95, false, 110, 0.25, 2.6252},  {DownOut, 100, false, 90, 0.25, 3.0000},
    {DownOut, 100, false, 100, 0.25, 3.0000}, {DownOut, 100, false, 110, 0.25, 3.0000},
    {UpOut, 105, false, 90, 0.25, 3.7760},    {UpOut, 105, false, 100, 0.25, 5.4932},
    {UpOut, 105, false, 110, 0.25, 7.5187},   {DownIn, 95, false, 90, 0.25, 2.9586},
    {DownIn, 95, false, 100, 0.25, 6.5677},   {DownIn, 95, false, 110, 0.25, 11.9752},
    {DownIn, 100, false, 90, 0.25, 2.2845},   {DownIn, 100, false, 100, 0.25, 5.9085},
    {DownIn, 100, false, 110, 0.25, 11.6465}, {UpIn, 105, false, 90, 0.25, 1.4653},
    {UpIn, 105, false, 100, 0.25, 3.3721},    {UpIn, 105, false, 110, 0.25, 7.0846},
    {DownOut, 95, false, 90, 0.30, 2.4170},   {DownOut, 95, false, 100, 0.30, 2.4258},
    {DownOut, 95, false, 110, 0.30, 2.6246},  {DownOut, 100, false, 90, 0.30, 3.0000},
    {DownOut, 100, false, 100, 0.30, 3.0000}, {DownOut, 100, false, 110, 0.30, 3.0000},
    {UpOut, 105, false, 90, 0.30, 4.2293},    {UpOut, 105, false, 100, 0.30, 5.8032},
    {UpOut, 105, false, 110, 0.30, 7.5649},   {DownIn, 95, false, 90, 0.30, 3.8769},
    {DownIn, 95, false, 100, 0.30, 7.7989},   {DownIn, 95, false, 110, 0.30, 13.3078},
    {DownIn, 100, false, 90, 0.30, 3.3328},   {DownIn, 100, false, 100, 0.30, 7.2636},
    {DownIn, 100, false, 110, 0.30, 12.9713}, {UpIn, 105, false, 90, 0.30, 2.0658},
    {UpIn, 105, false, 100, 0.30, 4.4226},    {UpIn, 105, false, 110, 0.30, 8.3686},
};

const char* KindName(Kind k)
{
    return k == DownOut ? "down-and-out" : k == UpOut ? "up-and-out" : k == DownIn ? "down-and-in" : "up-and-in";
}

// The product map of a barrier type (11 knock-out, 12 knock-in).
int BarrierProduct(Kind kind, double H, bool call, double K, double sigma, double rebate,
                   ParamValues& v, ParamSeries& s)
{
    v = Market(100, K, 0.08, 0.5, sigma, 0.04);
    set_param(v, ParamId::OptionType, call ? 0 : 1);
    const bool in = kind == DownIn || kind == UpIn;
    const bool down = kind == DownIn || kind == DownOut;
    if (in) {
        s[ParamId::KnockInLevel] = {H};
        set_param(v, ParamId::KnockInRebate, rebate);
        set_param(v, ParamId::KnockInDirection, down ? 1 : 0);
        return 12;
    }
    s[ParamId::KnockOutLevel] = {H};
    set_param(v, ParamId::Rebate, rebate);
    set_param(v, ParamId::KnockOutDirection, down ? 1 : 0);
    return 11;
}

TEST(BarrierModel, MatchesHaugStandardBarrierTable)
{
    for (const BarrierCase& c : kHaugBarrier) {
        ParamValues v;
        ParamSeries s;
        const int type = BarrierProduct(c.kind, c.H, c.call, c.K, c.sigma, 0.03, v, s);
        PricingResult out;
        ASSERT_TRUE(price_bump_model(type, v, s, out));
        std::ostringstream in;
        in << KindName(c.kind) << (c.call ? " call" : " put") << " H=" << c.H << " rebate=3 " << Describe(v);
        EXPECT_CLOSE(out.price, c.expected, 1e-4, in.str());
    }
}

TEST(BarrierModel, PricingTwiceGivesTheSamePrice)
{
    const Barrier model(100, 100, 0.05, 1, 0.2, 0.01, false, 0, 0.03, 90, 1);
    const double first = model.Price();
    EXPECT_EQ(model.Price(), first);
    EXPECT_EQ(model.ClosedFormPrice(), first);
}

TEST(BarrierModel, UpAndOutCallWithBarrierAtStrikeIsTheRebateAlone)
{
    // F is the rebate paid at the hit: a one-touch paying 3 at the barrier.
    const Barrier uo(100, 105, 0.05, 1, 0.2, 0.01, false, 0, 0.03, 105, 0);
    const Digital touch(100, 105, 0.05, 1, 0.2, 0.01, 0, 0, 1, 3);
    EXPECT_CLOSE(uo.Price(), touch.Price(), 1e-12, "S=100 K=H=105 r=0.05 T=1 sigma=0.2 q=0.01 rebate=0.03");
    const Barrier noRebate(100, 105, 0.05, 1, 0.2, 0.01, false, 0, 0.0, 105, 0);
    EXPECT_EQ(noRebate.Price(), 0.0);
}

TEST(BarrierModel, InPlusOutIsTheEuropeanOption)
{
    for (bool call : {true, false}) {
        for (double H : {85.0, 95.0, 105.0}) {
            for (double dir : {0.0, 1.0}) {
                if ((dir > 0.5) != (H < 100))
                    continue; // barrier on the side it is watched from
                const double optionType = call ? 0 : 1;
                const Barrier in(100, 100, 0.04, 0.75, 0.25, 0.02, true, optionType, 0, H, dir);
                const Barrier out(100, 100, 0.04, 0.75, 0.25, 0.02, false, optionType, 0, H, dir);
                VanillaInput leg;
                leg.S = 100;
                leg.K = 100;
                leg.r = 0.04;
                leg.T = 0.75;
                leg.sigma = 0.25;
                leg.q = 0.02;
                leg.isCall = call;
                PricingResult eu;
                price_vanilla_leg(leg, eu);
                std::ostringstream in_;
                in_ << (call ? "call" : "put") << " H=" << H << " direction=" << dir;
                EXPECT_CLOSE(in.Price() + out.Price(), eu.price, 1e-10, in_.str());
            }
        }
    }
}

// Bump Greeks of a model family P(S, r, T, sigma) at the set's shifts (h = 0.01 S).
PricingResult BumpOf(const std::function<double(double, double, double, double)>& P, double S, double r,
                     double T, double sigma)
{
    const double h = 0.01 * S;
    PricingResult g;
    g.price = P(S, r, T, sigma);
    g.delta = (P(S + h, r, T, sigma) - P(S - h, r, T, sigma)) * 0.5 / h;
    g.gamma = (P(S + h, r, T, sigma) + P(S - h, r, T, sigma) - 2 * g.price) / (h * h);
    g.vega = (P(S, r, T, sigma + 0.01) - P(S, r, T, sigma - 0.01)) * 0.5;
    g.theta = P(S, r, T - 1.0 / 365, sigma) - g.price;
    g.rho = (P(S, r + 0.01, T, sigma) - P(S, r - 0.01, T, sigma)) * 0.5;
    return g;
}

void ExpectSameGreeks(const PricingResult& found, const PricingResult& expected, const std::string& in)
{
    EXPECT_CLOSE(found.price, expected.price, 1e-10, in + " price");
    EXPECT_CLOSE(found.delta, expected.delta, 1e-10, in + " delta");
    EXPECT_CLOSE(found.gamma, expected.gamma, 1e-10, in + " gamma");
    EXPECT_CLOSE(found.vega, expected.vega, 1e-10, in + " vega");
    EXPECT_CLOSE(found.theta, expected.theta, 1e-10, in + " theta");
    EXPECT_CLOSE(found.rho, expected.rho, 1e-10, in + " rho");
}

// Black-Scholes-Merton value of the European option (q = 0.04).
double European(bool call, double S, double K, double r, double T, double sigma)
{
    VanillaInput leg;
    leg.S = S;
    leg.K = K;
    leg.r = r;
    leg.T = T;
    leg.sigma = sigma;
    leg.q = 0.04;
    leg.isCall = call;
    PricingResult eu;
    price_vanilla_leg(leg, eu);
    return eu.price;
}

TEST(BarrierModel, SpotAlreadyThroughTheBarrier)
{
    // The cases a desk met: r = 0.08, q = 0.04, sigma = 0.25, T = 0.5, K = 100, rebate 0.03 of S.
    struct Case { Kind kind; bool call; double S, H; };
    const Case cases[] = {
        {DownOut, true, 90, 95},  {DownOut, false, 90, 95}, {UpOut, true, 110, 105}, {UpOut, false, 110, 105},
        {DownIn, true, 90, 95},   {DownIn, false, 90, 95},  {UpIn, true, 110, 105},  {UpIn, false, 110, 105},
        // On the barrier counts as through it.
        {DownOut, true, 95, 95},  {UpOut, false, 105, 105}, {DownIn, true, 95, 95},  {UpIn, false, 105, 105},
    };
    const double K = 100, r = 0.08, T = 0.5, sigma = 0.25, rebate = 0.03;
    for (const Case& c : cases) {
        ParamValues v;
        ParamSeries s;
        const int type = BarrierProduct(c.kind, c.H, c.call, K, sigma, rebate, v, s);
        set_param(v, ParamId::Spot, c.S);
        PricingResult out;
        ASSERT_TRUE(price_bump_model(type, v, s, out));
        std::ostringstream in;
        in << KindName(c.kind) << (c.call ? " call" : " put") << " S=" << c.S << " H=" << c.H;
        if (type == 11) {
            // Knocked out: the rebate, paid now, moves with the spot and nothing else.
            PricingResult expected;
            expected.price = rebate * c.S;
            expected.delta = rebate;
            ExpectSameGreeks(out, expected, in.str());
        } else {
            // Knocked in: the European option with its Greeks.
            const bool call = c.call;
            ExpectSameGreeks(out,
                             BumpOf([&](double S_, double r_, double T_, double sig) {
                                 return European(call, S_, K, r_, T_, sig);
                             }, c.S, r, T, sigma),
                             in.str());
        }
    }
    // The figures the formula gave past the barrier: -1.039387, -2.961290 and 8.130300.
    ParamValues v;
    ParamSeries s;
    PricingResult out;
    BarrierProduct(DownIn, 95, true, K, sigma, rebate, v, s);
    set_param(v, ParamId::Spot, 90);
    ASSERT_TRUE(price_bump_model(12, v, s, out));
    EXPECT_CLOSE(out.price, 3.299450, 5e-7, "down-and-in call S=90 H=95");
}

// A knock-out's rebate is one rule for the pricer and the fixing that decides the
// knock-out: a share of the booked price (100), paid at the hit or discounted from
// expiry as 补偿支付方式 says. An up-and-out call at 110 with a 3 % rebate is worth
// 3.0 at the barrier paid at the hit (it was 3.3, the share of the spot) and
// 3 e^(-0.08 x 0.5) = 2.88237 paid at expiry, on either side of the knock-out.
TEST(BarrierModel, RebateHasNoJumpAtTheKnockOut)
{
    for (const double payment : {0.0, 1.0}) {
        ParamValues v;
        ParamSeries s;
        const int type = BarrierProduct(UpOut, 110, true, 100, 0.25, 0.03, v, s);
        set_param(v, ParamId::Structure, type);
        set_param(v, ParamId::InitialPrice, 100);
        set_param(v, ParamId::RebatePayment, payment);
        const double expected = payment > 0.5 ? 3 * std::exp(-0.08 * 0.5) : 3.0;
        auto price = [&](double spot) {
            ParamValues copy = v;
            PricingResult out;
            EXPECT_EQ(price_product(copy, s, out, spot, 0.5, false), PricingOk);
            return out;
        };
        const std::string rule = payment > 0.5 ? "paid at expiry" : "paid at the hit";
        const PricingResult at = price(110);
        EXPECT_CLOSE(at.price, expected, 1e-12, "at the barrier, " + rule);
        EXPECT_CLOSE(at.delta, 0, 1e-12, "knocked out, " + rule);
        // Just below the barrier the live option is worth its rebate, nearly sure to be hit.
        EXPECT_CLOSE(price(109.999).price, expected, 0.01, "just below the barrier, " + rule);
        // The close that knocks it out (126 open days then left of 252 a year: T = 0.5).
        Trade_OTC trade;
        trade.values = v;
        trade.series = s;
        const TodaysFixing::Fixing fixing = TodaysFixing::Observe(trade, 127, 110);
        EXPECT_TRUE(fixing.knocksOut);
        EXPECT_CLOSE(fixing.payment, expected, 1e-12, "the fixing, " + rule);
    }
}

// A knock-in's rebate (到期未敲入补偿) is a share of the booked price (100), paid at
// expiry when the barrier was never reached, wherever the spot stands now. A
// down-and-in call with H = 1 is all but sure never to knock in: read at 120 it is
// worth 5 % of 100 paid in half a year, 5 e^(-0.08 x 0.5) = 4.803947 (the share of the
// spot gave 6 e^-0.04 = 5.764736), and a spot that moves leaves it where it is. At its
// barrier it is the European call, as it is just above (the rebate's chance gone).
TEST(BarrierModel, KnockInRebateIsAShareOfTheBookedPrice)
{
    auto priced = [](double H, double spot) {
        ParamValues v;
        ParamSeries s;
        const int type = BarrierProduct(DownIn, H, true, 100, 0.25, 0.05, v, s);
        set_param(v, ParamId::Structure, type);
        set_param(v, ParamId::InitialPrice, 100);
        PricingResult out;
        EXPECT_EQ(price_product(v, s, out, spot, 0.5, false), PricingOk);
        return out;
    };
    const PricingResult far = priced(1, 120);
    EXPECT_CLOSE(far.price, 5 * std::exp(-0.08 * 0.5), 1e-6, "H=1 read at 120");
    EXPECT_CLOSE(far.delta, 0, 1e-6, "H=1 read at 120");
    // Just above the barrier and on it (knocked in: the European call, S = 95, K = 100).
    const double european = European(true, 95, 100, 0.08, 0.5, 0.25);
    EXPECT_CLOSE(priced(95, 95).price, european, 1e-12, "at the barrier");
    EXPECT_CLOSE(priced(95, 95.0001).price, european, 1e-3, "just above the barrier");
}

// A double shark fin's rebates are shares of the booked price (100) as well, paid at
// the hit or, for 到期支付, at expiry: the close that knocks it out and the grid pay
// the same. Half a year is 126 open days of 252; knocked out at today's close (127
// days left counting today) a 3 % rebate pays 3.0 then, or 3 e^(-0.08 x 0.5) =
// 2.882368 from expiry. Read before that close at 150 (a knock-out then all but
// sure) the grid gives the same a day earlier: 3 e^(-0.08 / 252) = 2.999048, or
// 2.882368 again (the pay date does not move).
TEST(DoubleSharkFinModel, RebateIsPaidAsItsTermsSay)
{
    for (const double payment : {0.0, 1.0}) {
        ParamValues v = Market(100, 100, 0.08, 0.5, 0.25, 0.04);
        set_param(v, ParamId::Structure, 13);
        set_param(v, ParamId::InitialPrice, 100);
        set_param(v, ParamId::LowBarrier, 80);
        set_param(v, ParamId::HighBarrier, 120);
        set_param(v, ParamId::LowStrike, 90);
        set_param(v, ParamId::HighStrike, 110);
        set_param(v, ParamId::LowParticipation, 0.78);
        set_param(v, ParamId::HighParticipation, 0.78);
        set_param(v, ParamId::LowRebate, 0.02);
        set_param(v, ParamId::HighRebate, 0.03);
        set_param(v, ParamId::RebatePayment, payment);
        const bool atExpiry = payment > 0.5;
        const std::string rule = atExpiry ? "paid at expiry" : "paid at the hit";
        const double atClose = atExpiry ? 3 * std::exp(-0.08 * 0.5) : 3.0;
        ParamValues copy = v;
        PricingResult out;
        ASSERT_EQ(price_product(copy, {}, out, 150, 0.5, false), PricingOk);
        EXPECT_CLOSE(out.price, atExpiry ? atClose : 3 * std::exp(-0.08 / 252), 1e-4, "read at 150, " + rule);
        Trade_OTC trade;
        trade.values = v;
        const TodaysFixing::Fixing fixing = TodaysFixing::Observe(trade, 127, 120);
        EXPECT_TRUE(fixing.knocksOut);
        EXPECT_CLOSE(fixing.payment, atClose, 1e-12, "the fixing, " + rule);
        // The low barrier pays its own 2 %.
        EXPECT_CLOSE(TodaysFixing::Observe(trade, 127, 80).payment, atClose * 2 / 3, 1e-12, "low, " + rule);
        // Decided at an earlier close, read with 64 days left it is 64 days from expiry.
        trade.decided.knockOutDate = 20260105;
        trade.decided.knockOutClose = 120;
        trade.decided.knockOutPayment = fixing.payment;
        EXPECT_CLOSE(TodaysFixing::DecidedPaymentWorth(trade, 64), atExpiry ? 3 * std::exp(-0.08 * 64 / 252) : 3.0,
                     1e-12, "decided, " + rule);
    }
}

TEST(BarrierModel, InPlusOutIsTheEuropeanOptionPastTheBarrierToo)
{
    for (bool call : {true, false})
        for (double S : {80.0, 95.0, 120.0}) {
            const bool down = S < 100;
            const double H = down ? 95 : 105;
            const Barrier in(S, 100, 0.08, 0.5, 0.25, 0.04, true, call ? 0 : 1, 0, H, down ? 1 : 0);
            const Barrier out(S, 100, 0.08, 0.5, 0.25, 0.04, false, call ? 0 : 1, 0, H, down ? 1 : 0);
            std::ostringstream text;
            text << (call ? "call" : "put") << " S=" << S << " H=" << H;
            EXPECT_CLOSE(in.Price() + out.Price(), European(call, S, 100, 0.08, 0.5, 0.25), 1e-10, text.str());
        }
}

TEST(BarrierModel, BumpedGreeksNextToTheBarrierStaySmooth)
{
    // At S = 95.3 the spot bump (0.953) reaches past H = 95; the live option's bumped
    // copies keep the formula, so delta and gamma are those of the option just above H.
    ParamValues v;
    ParamSeries s;
    BarrierProduct(DownOut, 95, true, 100, 0.25, 0.03, v, s);
    set_param(v, ParamId::Spot, 95.3);
    PricingResult out;
    ASSERT_TRUE(price_bump_model(11, v, s, out));
    auto P = [](double S) { return Barrier(S, 100, 0.08, 0.5, 0.25, 0.04, false, 0, 0.03, 95, 1, 95.3).Price(); };
    EXPECT_CLOSE(out.price, Barrier(95.3, 100, 0.08, 0.5, 0.25, 0.04, false, 0, 0.03, 95, 1).Price(), 0, "price");
    // Derivatives by small steps that stay above the barrier.
    const double e = 1e-3;
    const double delta = (P(95.3 + e) - P(95.3 - e)) / (2 * e);
    const double gamma = (P(95.3 + e) + P(95.3 - e) - 2 * P(95.3)) / (e * e);
    EXPECT_CLOSE(out.delta, delta, 3e-3 * std::fabs(delta), "delta at S=95.3 H=95");
    EXPECT_CLOSE(out.gamma, gamma, 3e-2 * std::fabs(gamma), "gamma at S=95.3 H=95");
}

TEST(DigitalModel, TouchLevelAlreadyReached)
{
    // Up touch (call) at S >= K, down touch (put) at S <= K: paid now, or at expiry.
    struct Case { int type; bool call; double payment, S; };
    const Case cases[] = {{16, true, 0, 110}, {16, false, 0, 90}, {15, true, 1, 110}, {15, false, 1, 90},
                          {16, true, 0, 100}, {15, false, 1, 100}};
    const double K = 100, r = 0.05, T = 0.5, sigma = 0.2, cash = 15;
    for (const Case& c : cases) {
        ParamValues v = Market(c.S, K, r, T, sigma, 0.01);
        set_param(v, ParamId::OptionType, c.call ? 0 : 1);
        set_param(v, ParamId::PayoffPayment, c.payment);
        set_param(v, ParamId::Payoff, cash);
        PricingResult out;
        ASSERT_TRUE(price_bump_model(c.type, v, {}, out));
        const bool atExpiry = c.payment > 0.5;
        std::ostringstream in;
        in << (c.call ? "up" : "down") << " touch S=" << c.S << (atExpiry ? " paid at expiry" : " paid at the hit");
        ExpectSameGreeks(out,
                         BumpOf([&](double, double r_, double T_, double) {
                             return atExpiry ? cash * std::exp(-r_ * T_) : cash;
                         }, c.S, r, T, sigma),
                         in.str());
    }
    // A European digital has no level to reach: its formula holds on both sides of K.
    ParamValues v = Market(110, K, r, T, sigma, 0.01);
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::PayoffPayment, 1);
    set_param(v, ParamId::Payoff, cash);
    PricingResult european;
    ASSERT_TRUE(price_bump_model(14, v, {}, european));
    EXPECT_LT(european.price, cash * std::exp(-r * T));
    EXPECT_GT(european.delta, 0);
}

struct DigitalCase
{
    const char* name;
    int type;
    bool call;
    double payment; // 0 at the hit, 1 at expiry
    double S, K, q, r, T, sigma, cash;
    double expected;
};

// Haug (1998): cash-or-nothing p. 88; binary barrier cases 1, 2, 5, 6 of p. 95.
const DigitalCase kDigitalValues[] = {
    {"european_cash_or_nothing_put", 14, false, 1, 100, 80, 0.06, 0.06, 0.75, 0.35, 10, 2.6710},
    {"down_touch_at_hit", 16, false, 0, 105, 100, 0.0, 0.10, 0.5, 0.20, 15, 9.7264},
    {"up_touch_at_hit", 16, true, 0, 95, 100, 0.0, 0.10, 0.5, 0.20, 15, 11.6553},
    {"down_touch_at_expiry", 15, false, 1, 105, 100, 0.0, 0.10, 0.5, 0.20, 15, 9.3604},
    {"up_touch_at_expiry", 15, true, 1, 95, 100, 0.0, 0.10, 0.5, 0.20, 15, 11.2223},
};

class DigitalValues : public ::testing::TestWithParam<DigitalCase> {};

TEST_P(DigitalValues, MatchHaug)
{
    const DigitalCase& c = GetParam();
    ParamValues v = Market(c.S, c.K, c.r, c.T, c.sigma, c.q);
    set_param(v, ParamId::OptionType, c.call ? 0 : 1);
    set_param(v, ParamId::PayoffPayment, c.payment);
    set_param(v, ParamId::Payoff, c.cash);
    PricingResult out;
    ASSERT_TRUE(price_bump_model(c.type, v, {}, out));
    EXPECT_CLOSE(out.price, c.expected, 1e-4, Describe(v) + " cash=" + std::to_string(c.cash));
}

INSTANTIATE_TEST_SUITE_P(Haug, DigitalValues, ::testing::ValuesIn(kDigitalValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DigitalModel, TouchTypesFifteenAndSixteenAgree)
{
    ParamValues v = Market(100, 110, 0.03, 0.5, 0.3, 0.01);
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::PayoffPayment, 0);
    set_param(v, ParamId::Payoff, 5);
    set_param(v, ParamId::Exercise, 0); // overridden by the type
    PricingResult a, b;
    ASSERT_TRUE(price_bump_model(15, v, {}, a));
    ASSERT_TRUE(price_bump_model(16, v, {}, b));
    EXPECT_EQ(Fields(a), Fields(b));
}

struct DoubleCase
{
    double L, H, sigma;
    double noTouch;
};

// Haug, 2nd ed. (2007), p. 181: double no-touch paying 10, S = 100, q = 0.02,
// r = 0.05, T = 0.25; tolerance 1e-4.
const DoubleCase kDoubleNoTouch[] = {
    {80, 120, 0.10, 9.8716}, {80, 120, 0.20, 8.9307}, {80, 120, 0.30, 6.3272}, {80, 120, 0.50, 1.9094},
    {85, 115, 0.10, 9.7961}, {85, 115, 0.20, 7.2300}, {85, 115, 0.30, 3.7100}, {85, 115, 0.50, 0.4271},
    {90, 110, 0.10, 8.9054}, {90, 110, 0.20, 3.6752}, {90, 110, 0.30, 0.7960}, {90, 110, 0.50, 0.0059},
    {95, 105, 0.10, 3.6323}, {95, 105, 0.20, 0.0911}, {95, 105, 0.30, 0.0002}, {95, 105, 0.50, 0.0000},
};

ParamValues DoubleProduct(double L, double H, double sigma)
{
    ParamValues v = Market(100, 100, 0.05, 0.25, sigma, 0.02);
    set_param(v, ParamId::LowStrike, L);
    set_param(v, ParamId::HighStrike, H);
    set_param(v, ParamId::Payoff, 10);
    return v;
}

TEST(DoubleDigitalModel, NoTouchAndTouchMatchHaug)
{
    const double discountedCash = 10 * std::exp(-0.05 * 0.25);
    for (const DoubleCase& c : kDoubleNoTouch) {
        const ParamValues v = DoubleProduct(c.L, c.H, c.sigma);
        PricingResult noTouch, touch;
        ASSERT_TRUE(price_bump_model(27, v, {}, noTouch));
        ASSERT_TRUE(price_bump_model(26, v, {}, touch));
        std::ostringstream in;
        in << "L=" << c.L << " H=" << c.H << " cash=10 " << Describe(v);
        EXPECT_CLOSE(noTouch.price, c.noTouch, 1e-4, in.str());
        EXPECT_CLOSE(touch.price, discountedCash - c.noTouch, 1e-4, in.str());
    }
}

TEST(DoubleDigitalModel, RangeDigitalsAddUpToTheDiscountedCash)
{
    const ParamValues v = DoubleProduct(90, 115, 0.27);
    PricingResult inside, outside;
    ASSERT_TRUE(price_bump_model(18, v, {}, inside));  // code 1
    ASSERT_TRUE(price_bump_model(17, v, {}, outside)); // code 2
    EXPECT_CLOSE(inside.price + outside.price, 10 * std::exp(-0.05 * 0.25), 1e-12, Describe(v));
    EXPECT_GT(inside.price, 0);
    EXPECT_GT(outside.price, 0);
}

TEST(DoubleDigitalModel, SpotOutsideTheLevels)
{
    for (double S : {75.0, 80.0, 120.0, 130.0}) {
        ParamValues v = DoubleProduct(80, 120, 0.2);
        set_param(v, ParamId::Spot, S);
        PricingResult noTouch, touch;
        ASSERT_TRUE(price_bump_model(27, v, {}, noTouch));
        ASSERT_TRUE(price_bump_model(26, v, {}, touch));
        std::ostringstream in;
        in << "L=80 H=120 S=" << S;
        PricingResult zero;
        zero.price = 0;
        ExpectSameGreeks(noTouch, zero, in.str() + " no-touch");
        ExpectSameGreeks(touch,
                         BumpOf([](double, double r_, double T_, double) { return 10 * std::exp(-r_ * T_); },
                                S, 0.05, 0.25, 0.2),
                         in.str() + " double touch");
        // The range digitals pay on the spot at expiry only: still the formula.
        PricingResult inside;
        ASSERT_TRUE(price_bump_model(18, v, {}, inside));
        EXPECT_GT(inside.price, 0) << in.str();
    }
}

TEST(BumpGreeks, UnitsArePerVolPointAndPerCalendarDay)
{
    ParamValues v = Market(100, 100, 0.05, 0.5, 0.25, 0.01);
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::PayoffPayment, 1);
    set_param(v, ParamId::Payoff, 10);
    PricingResult out;
    out.charm = out.vanna = out.speed = 42;
    ASSERT_TRUE(price_bump_model(14, v, {}, out));

    auto P = [](double S, double r, double T, double sigma) {
        return Digital(S, 100, r, T, sigma, 0.01, 0, 1, 0, 10).Price();
    };
    EXPECT_DOUBLE_EQ(out.price, P(100, 0.05, 0.5, 0.25));
    EXPECT_DOUBLE_EQ(out.delta, (P(101, 0.05, 0.5, 0.25) - P(99, 0.05, 0.5, 0.25)) * 0.5 / 1.0);
    EXPECT_DOUBLE_EQ(out.vega, (P(100, 0.05, 0.5, 0.26) - P(100, 0.05, 0.5, 0.24)) * 0.5);
    EXPECT_DOUBLE_EQ(out.theta, P(100, 0.05, 0.5 - 1.0 / 365, 0.25) - P(100, 0.05, 0.5, 0.25));
    EXPECT_DOUBLE_EQ(out.rho, (P(100, 0.06, 0.5, 0.25) - P(100, 0.04, 0.5, 0.25)) * 0.5);
    EXPECT_EQ(out.charm, 0);
    EXPECT_EQ(out.vanna, 0);
    EXPECT_EQ(out.speed, 0);
}

TEST(BumpGreeks, BarrierWithoutItsLevelSeriesBuildsNothing)
{
    ParamValues v;
    ParamSeries s;
    BarrierProduct(DownOut, 90, true, 100, 0.2, 0, v, s);
    s.erase(ParamId::KnockOutLevel);
    PricingResult out;
    out.price = 1.5;
    EXPECT_FALSE(price_bump_model(11, v, s, out));
    EXPECT_EQ(out.price, 1.5);
    s[ParamId::KnockOutLevel] = {};
    EXPECT_FALSE(price_bump_model(11, v, s, out));
    EXPECT_EQ(out.price, 1.5);
    // The knock-in type reads series 42, not 34.
    s[ParamId::KnockOutLevel] = {90};
    EXPECT_FALSE(price_bump_model(12, v, s, out));
}

TEST(BumpGreeks, UnknownTypesAreNotBuilt)
{
    EXPECT_FALSE(BuildBumpSet(11, std::vector<double>(11, 1.0)).built);
    EXPECT_FALSE(BuildBumpSet(10, {1, 2, 3}).built); // too few inputs
    EXPECT_TRUE(BuildBumpSet(15, std::vector<double>(10, 1.0)).built);
    PricingResult out;
    EXPECT_FALSE(price_bump_model(19, Market(100, 100, 0.05, 1, 0.2, 0), {}, out));
}

TEST(AsianModel, SingleObservationIsTheEuropeanOption)
{
    for (bool call : {true, false}) {
        ParamValues v = Market(100, 95, 0.04, 0.8, 0.3, 0.015);
        set_param(v, ParamId::OptionType, call ? 0 : 1);
        set_param(v, ParamId::AveragingCount, 1);
        set_param(v, ParamId::AveragingDays, 5);
        PricingResult asian, eu;
        ASSERT_TRUE(price_asian(v, asian));
        if (call)
            price_european_call(v, eu);
        else
            price_european_put(v, eu);
        EXPECT_CLOSE(asian.price, eu.price, 1e-10, Describe(v));
    }
}

TEST(AsianModel, AveragingLowersTheAtTheMoneyCall)
{
    ParamValues v = Market(100, 100, 0.03, 1, 0.25, 0);
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::AveragingCount, 12);
    set_param(v, ParamId::AveragingDays, 21);
    PricingResult asian, eu;
    ASSERT_TRUE(price_asian(v, asian));
    price_european_call(v, eu);
    EXPECT_GT(asian.price, 0);
    EXPECT_LT(asian.price, eu.price);
    EXPECT_GT(asian.delta, 0);
}

TEST(StructureModels, NegativeVolatilityGivesNaN)
{
    ParamValues v;
    ParamSeries s;
    BarrierProduct(UpOut, 110, true, 100, -0.2, 0.01, v, s);
    set_param(v, ParamId::AveragingCount, 4);
    set_param(v, ParamId::AveragingDays, 5);
    set_param(v, ParamId::Payoff, 10);
    set_param(v, ParamId::LowStrike, 90);
    set_param(v, ParamId::HighStrike, 110);
    for (int type : {11, 14, 15, 16, 17, 18, 26, 27}) {
        PricingResult out;
        ASSERT_TRUE(price_bump_model(type, v, s, out)) << type;
        EXPECT_TRUE(std::isnan(out.price)) << "type " << type << " " << Fields(out);
    }
    PricingResult asian;
    price_asian(v, asian);
    EXPECT_TRUE(std::isnan(asian.price));
}

} // namespace
