// Checks sources on a thread of its own, one after another in the order given: whether each is
// still a file the media libraries open. The saved job list's jobs are checked so at start-up
// while the window is already up. Each answer is handed to a callback on the checking thread;
// destroying the object (or Stop) ends the checking after the source at hand.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vidorra {

class TSourceCheck {
public:
    // How one source is checked (called on the checking thread), and what is told of it: the
    // source's position in ASources and the answer. AOnDone follows the last answer, unless stopped.
    using TCheck = std::function<bool(const std::string& ASource)>;
    using TChecked = std::function<void(std::size_t AIndex, bool AUsable)>;

    TSourceCheck(std::vector<std::string> ASources, TCheck ACheck, TChecked AOnChecked, std::function<void()> AOnDone);
    ~TSourceCheck();
    TSourceCheck(const TSourceCheck&) = delete;
    TSourceCheck& operator=(const TSourceCheck&) = delete;

    // Ends the checking after the source at hand and waits for the thread.
    void Stop();

private:
    void Run();

    std::vector<std::string> FSources;
    TCheck FCheck;
    TChecked FOnChecked;
    std::function<void()> FOnDone;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FFinished{false};
    std::thread FThread;  // last: started once everything above exists
};

// The check of the saved job list: ASource is a file that a decoder of the media libraries opens
// (when the libraries are not loaded, a file that exists counts as usable).
bool SourceStillUsable(const std::string& ASource);

}  // namespace vidorra
