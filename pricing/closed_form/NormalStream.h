#pragma once

#include <cmath>
#include <cstdint>

// MT19937 (seed 5489) and the polar method exactly as std::mt19937 and
// libstdc++'s std::normal_distribution draw them (the same stream, value for
// value), but generating a whole block at a time: the standard classes cost
// more than half of a valuation's time in per-call overhead.
class NormalStream
{
public:
    NormalStream()
    {
        state[0] = 5489u;
        for (int i = 1; i < kN; ++i)
            state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + std::uint32_t(i);
        next = kN;
    }

    void Fill(double* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = Draw();
    }

    double Draw()
    {
        if (saved) {
            saved = false;
            return savedValue;
        }
        double x, y, r2;
        do {
            x = 2.0 * Uniform() - 1.0;
            y = 2.0 * Uniform() - 1.0;
            r2 = x * x + y * y;
        } while (r2 > 1.0 || r2 == 0.0);
        const double mult = std::sqrt(-2 * std::log(r2) / r2);
        savedValue = x * mult;
        saved = true;
        return y * mult;
    }

private:
    static constexpr int kN = 624;
    static constexpr int kM = 397;

    // generate_canonical<double, 53> over a 32-bit engine: two draws.
    double Uniform()
    {
        const double lo = Next();
        const double hi = Next();
        const double u = (lo + hi * 4294967296.0) / 18446744073709551616.0;
        return u >= 1.0 ? std::nextafter(1.0, 0.0) : u;
    }

    std::uint32_t Next()
    {
        if (next >= kN)
            Regenerate();
        return tempered[next++];
    }

    void Regenerate()
    {
        const std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix = 0x9908b0dfu;
        int i = 0;
        for (; i < kN - kM; ++i) {
            const std::uint32_t y = (state[i] & upper) | (state[i + 1] & lower);
            state[i] = state[i + kM] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
        }
        for (; i < kN - 1; ++i) {
            const std::uint32_t y = (state[i] & upper) | (state[i + 1] & lower);
            state[i] = state[i + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
        }
        const std::uint32_t y = (state[kN - 1] & upper) | (state[0] & lower);
        state[kN - 1] = state[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
        for (int k = 0; k < kN; ++k) {
            std::uint32_t z = state[k];
            z ^= z >> 11;
            z ^= (z << 7) & 0x9d2c5680u;
            z ^= (z << 15) & 0xefc60000u;
            z ^= z >> 18;
            tempered[k] = z;
        }
        next = 0;
    }

    std::uint32_t state[kN];
    std::uint32_t tempered[kN];
    int next = kN;
    bool saved = false;
    double savedValue = 0;
};
