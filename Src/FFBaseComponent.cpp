/*
 * Gives each thread its kernel thread id, read once per thread.
 */
#include "FFBaseComponent.h"

#include <unistd.h>

namespace vidorra {

TThreadID CurrentThreadID() {
    thread_local const TThreadID id = static_cast<TThreadID>(::gettid());
    return id;
}

}  // namespace vidorra
