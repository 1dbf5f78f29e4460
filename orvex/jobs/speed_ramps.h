// The speed ramp arithmetic of the job compilers on the controller's units
// (the ARM compilers' moves; the rounding the RD vector output shares).
// A speed value is a 16.16 fixed-point number whose upper 16 bits are the
// pulses covered in one acceleration step; an acceleration value is the
// rise of the speed value per step. Every sum, difference and product here
// wraps modulo 2^32, as the controller computes it.
#pragma once

#include <cstdint>

// The pulses covered by n + 1 steps whose speed goes linearly from a to b:
// ((a + b) >> 8) * (n + 1) >> 9.
uint32_t rampPulses(uint32_t a, uint32_t b, uint32_t n);
// The pulses of accelerating from vs to vp by acc per step; 0 when vs >= vp
// (or acc is 0).
uint32_t accelPulses(uint32_t vs, uint32_t vp, uint32_t acc);
// The pulses of decelerating from vp to ve by dec per step; 0 when ve >= vp
// (or dec is 0).
uint32_t decelPulses(uint32_t vp, uint32_t ve, uint32_t dec);
// The highest speed reached from vs by steps of acc within P pulses.
uint32_t peakForPulses(uint32_t vs, uint32_t acc, uint32_t P);
// Lowers peak (in steps of 256) until acceleration from vs and deceleration
// to ve fit into P pulses, sharing P by their shares; answers the
// deceleration pulses.
uint32_t limitPeakSpeed(uint32_t& peak, uint32_t vs, uint32_t ve, uint32_t P, uint32_t acc);
// The pulses of the ramp from vs up to vt, raising acc by whole pulses per
// step (65536) until it fits into P; 0 when vs >= vt.
uint32_t fitAccelRamp(uint32_t vs, uint32_t vt, uint32_t P, uint32_t& acc);
// The pulses of the ramp from vs down to ve, raising dec until it fits
// into P; P when even a single step does not fit.
uint32_t fitDecelRamp(uint32_t ve, uint32_t vs, uint32_t P, uint32_t& dec);
// The peak of a move of P pulses that accelerates from vs and decelerates
// to ve, at most vmax.
uint32_t peakForTriangle(uint32_t vs, uint32_t ve, uint32_t P, uint32_t acc, uint32_t dec, uint32_t vmax);

// Rounds to the nearest integer value, halves away from zero.
double roundHalfAwayFromZero(double x);
