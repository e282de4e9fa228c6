// The player's packet queue: packets of one stream between the read thread and a decoder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "FFPtr.h"

namespace vidorra {

// The flush packet's data pointer: a decoder that takes a packet carrying it flushes its codec.
bool IsFlushPacket(const AVPacket* APacket);
// A new flush packet (no payload of its own; only the marker pointer).
TPacketPtr MakeFlushPacket();

class TPacketQueue {
public:
    // Bytes a queued packet counts beyond its data: the size of a list node.
    static constexpr int NodeSize = 72;

    TPacketQueue() = default;
    ~TPacketQueue() { Flush(); }
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;

    // Empties the queue and clears the abort mark.
    void Init();
    // Takes the packet's reference (APacket is left blank). Answers -1 when the queue is aborted
    // or out of memory.
    int Put(AVPacket* APacket);
    // Puts a flush packet.
    int PutFlush();
    // Moves the next packet into the blank APacket: 1 with a packet, 0 when empty and not
    // blocking, -1 when aborted.
    int Get(AVPacket* APacket, bool ABlock);
    void Flush();
    void Abort();
    void End() { Flush(); }

    int Packets();
    int Size();
    bool Aborted();

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    std::deque<TPacketPtr> FPackets;
    int FNbPackets = 0;
    int FSize = 0;
    bool FAbortRequest = false;
};

}  // namespace vidorra
