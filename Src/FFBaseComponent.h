// Common base of the media components and the small shared enumerations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vidorra {

// A set over a small enumeration, one bit per member (bit 0 = first member).
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members) FBits |= Bit(m);
    }
    static constexpr TSet FromBits(std::uint32_t bits) { TSet s; s.FBits = bits; return s; }

    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr std::uint32_t Bits() const { return FBits; }
    constexpr TSet& Include(E m) { FBits |= Bit(m); return *this; }
    constexpr TSet& Exclude(E m) { FBits &= ~Bit(m); return *this; }
    constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E m) { return std::uint32_t{1} << static_cast<unsigned>(m); }
    std::uint32_t FBits = 0;
};

// Seek flags shared by the decoder and the player; bit values equal the format library's.
enum class TSeekFlag { sfBackward, sfByte, sfAny, sfFrame };
using TSeekFlags = TSet<TSeekFlag>;
constexpr int SeekFlagsToLibrary(TSeekFlags flags) { return static_cast<int>(flags.Bits()); }

// Picture type of a decoded frame, in the library's order.
enum class TPictureType { ptUnknown, ptI, ptP, ptB, ptS, ptSI, ptSP, ptBI };

// Base of TFFLogger, TCustomDecoder, TCustomPlayer and TCustomEncoder.
class TFFBaseComponent {
public:
    TFFBaseComponent() = default;
    virtual ~TFFBaseComponent() = default;
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

    std::string About;  // published, no meaning at run time
    const std::string& Version() const { return FVersion; }

protected:
    std::string FVersion;
};

// Process-wide numeric thread id (the kernel's), used by the logger and the interrupt registry.
using TThreadID = std::uint32_t;
TThreadID CurrentThreadID();

}  // namespace vidorra
