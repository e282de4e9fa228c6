// What nativeeq and nativehue share: two values in -100..100 given in the argument text or read
// from live values, clamped with a logged message, logged at debug level when they change, and
// a frame left untouched while both are 0.
#pragma once

#include <cstdint>
#include <string>

#include "FFNativeFilter.h"

struct AVClass;

// The filters' row kernels are also built for AVX2; the variant is picked when the program loads
// (through an ifunc resolver, which runs too early for the thread sanitizer's run time).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VIDORRA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VIDORRA_VECTOR_CLONES
#endif

namespace vidorra {

// The filter's log context: av_log prints it as "[name @ address]".
struct TFilterLogContext {
    const AVClass* Class;
};

class TEqualizerFilter : public TNativeFilter {
public:
    // Argument text "value1:value2:key1:key2": up to four fields, each trimmed of blanks; an empty
    // field keeps its default (values 0, no live value); key 0 means none. The fourth field is
    // everything after the third ':'.
    int Init(const char* AArgs, std::string& AError) override;
    int FilterFrame(AVFrame* AFrame) override;

    // The values the next frame would use (for tests and callers that show them).
    std::int32_t Value1() const { return FValue1->load(std::memory_order_relaxed); }
    std::int32_t Value2() const { return FValue2->load(std::memory_order_relaxed); }

protected:
    // AName1/AName2 name the values in the messages ("brightness", "contrast").
    TEqualizerFilter(const AVClass* AClass, const char* AName1, const char* AName2);
    // Filters ASrc into ADst with both values in range and at least one of them non-zero. ADst is
    // either ASrc itself (writable, changed in place) or a new frame of the same size and format,
    // whose planes the filter fills completely (CopyPlane for those it does not change).
    virtual void Process(const AVFrame* ASrc, AVFrame* ADst, int AValue1, int AValue2) = 0;
    static void CopyPlane(const AVFrame* ASrc, AVFrame* ADst, int APlane);

    TFilterLogContext FLog;

private:
    // Reads one value, clamping it into -100..100 (written back and logged) when it lies outside.
    std::int32_t ReadValue(TLiveCell& ACell, const char* AName, std::int32_t& ALast);
    void LogValues();

    const char* FName1;
    const char* FName2;
    TLiveCell FValue1;
    TLiveCell FValue2;
    std::int32_t FLast1 = 0;
    std::int32_t FLast2 = 0;
};

// True when the utility library entry points both filters run on are bound.
bool EqualizerEntryPointsBound();

// The accepted pixel formats of both filters (planar YUV with 8-bit samples), AV_PIX_FMT_NONE ends.
extern const AVPixelFormat EqualizerPixFmts[];

}  // namespace vidorra
