/*
 * Packets of one stream pass from the read thread to a decoder through a mutex-guarded deque, with
 * a byte count and an abort mark. Put and Get move packet references in and out, and each Put
 * wakes one waiting reader. Abort wakes every waiter and makes Put and Get fail until Init clears
 * the mark. A flush packet is known only by its marker address, and that pointer is cleared from
 * each wrapper before the wrapper goes, so the static buffer never stays in a freed packet.
 */
#include "FFPlayQueue.h"

namespace vidorra {

namespace {
// The marker: only its address matters.
const std::uint8_t FlushMarker[1] = {'F'};
}  // namespace

// Compares addresses only; the marker's byte is never read.
bool IsFlushPacket(const AVPacket* APacket) { return APacket && APacket->data == FlushMarker; }

TPacketPtr MakeFlushPacket() {
    TPacketPtr packet = MakePacket();
    if (packet) {
        packet->data = const_cast<std::uint8_t*>(FlushMarker);
        packet->size = 0;
    }
    return packet;
}

void TPacketQueue::Init() {
    Flush();
    std::lock_guard lock(FMutex);
    FAbortRequest = false;
}

// Data reaches the deque only if the queue is not aborted. When it is aborted, the node is freed
// and -1 returned, but the caller's packet has already been emptied.
int TPacketQueue::Put(AVPacket* APacket) {
    TPacketPtr node = MakePacket();
    if (!node) return -1;
    if (IsFlushPacket(APacket)) {
        node->data = APacket->data;
        node->size = 0;
        APacket->data = nullptr;
    } else {
        // Packets without a buffer of their own are copied so the queue always owns its data.
        if (APacket->data && !APacket->buf && av::av_packet_make_refcounted(APacket) < 0) return -1;
        av::av_packet_move_ref(node.get(), APacket);
    }
    std::lock_guard lock(FMutex);
    if (FAbortRequest) return -1;
    // FSize counts payload plus NodeSize per packet: a 1000-byte packet adds 1072, and a flush
    // packet or an empty packet adds 72.
    FSize += node->size + NodeSize;
    ++FNbPackets;
    FPackets.push_back(std::move(node));
    FCond.notify_one();
    return 0;
}

int TPacketQueue::PutFlush() {
    TPacketPtr flush = MakeFlushPacket();
    return flush ? Put(flush.get()) : -1;
}

int TPacketQueue::Get(AVPacket* APacket, bool ABlock) {
    std::unique_lock lock(FMutex);
    for (;;) {
        if (FAbortRequest) return -1;
        if (!FPackets.empty()) {
            TPacketPtr node = std::move(FPackets.front());
            FPackets.pop_front();
            --FNbPackets;
            FSize -= node->size + NodeSize;
            // The reference is handed over after the lock is released.
            lock.unlock();
            if (IsFlushPacket(node.get())) {
                APacket->data = node->data;
                APacket->size = 0;
                node->data = nullptr;
            } else {
                av::av_packet_move_ref(APacket, node.get());
            }
            return 1;
        }
        if (!ABlock) return 0;
        // The loop checks abort and emptiness again after every wake-up, so spurious wake-ups are
        // harmless.
        FCond.wait(lock);
    }
}

void TPacketQueue::Flush() {
    // Packets are swapped out under the lock and freed after it is released; flush markers are
    // detached first.
    std::deque<TPacketPtr> dropped;
    {
        std::lock_guard lock(FMutex);
        dropped.swap(FPackets);
        FNbPackets = 0;
        FSize = 0;
    }
    for (auto& p : dropped)
        if (IsFlushPacket(p.get())) p->data = nullptr;
}

void TPacketQueue::Abort() {
    std::lock_guard lock(FMutex);
    FAbortRequest = true;
    FCond.notify_all();
}

int TPacketQueue::Packets() {
    std::lock_guard lock(FMutex);
    return FNbPackets;
}

int TPacketQueue::Size() {
    std::lock_guard lock(FMutex);
    return FSize;
}

bool TPacketQueue::Aborted() {
    std::lock_guard lock(FMutex);
    return FAbortRequest;
}

}  // namespace vidorra
