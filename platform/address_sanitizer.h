// Whether this build runs under the address sanitizer: ORVEX_ASAN is then 1.
// The pooled allocators use it to poison released chunks and to register
// their slabs with the leak checker.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_ASAN 1
#endif
#endif
#ifndef ORVEX_ASAN
#define ORVEX_ASAN 0
#endif
