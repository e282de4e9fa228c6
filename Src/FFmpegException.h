// The exceptions the task engine raises while options are applied and tasks are built or run.
#pragma once

#include <stdexcept>
#include <string>

namespace vidorra {

// Every failure of the engine itself (a rejected option, an input that cannot be opened, ...).
class FFmpegException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library call of a running task that ended with the interrupt's code because the task was asked
// to stop (the interrupt callback ended a read or a write): the task ends as stopped, not failed.
class ETaskStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number option whose text is not a number: "'%s' is not a valid integer value" and the like.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A violated precondition of an option value (a codec tag that is neither a number nor 4 characters).
class EAssertionFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace vidorra
