#include "RealEncoder.h"

#include "EncoderAdapter.h"

namespace vidorra::test {

namespace {

struct TEncoderHolder {
    TFFEncoder Encoder;
};

// The holder is the first base: the encoder exists before the adapter binds to it and outlives it.
class TOwnedEncoder : private TEncoderHolder, public TFFEncoderConversion {
public:
    TOwnedEncoder() : TFFEncoderConversion(TEncoderHolder::Encoder) { TEncoderHolder::Encoder.SetVerbose(-1); }
};

}  // namespace

std::unique_ptr<TConversionEncoder> MakeRealEncoder() { return std::make_unique<TOwnedEncoder>(); }

}  // namespace vidorra::test
