// The plain messages that the conversion steps show the user (as opposed to error reports, which
// go to the TErrorReporter). The main window shows them in message boxes with an OK button; the
// command line prints them.
#pragma once

#include <string>

namespace vidorra {

class TUserMessages {
public:
    virtual ~TUserMessages() = default;
    // An information message ("File ... is not a valid media file ...").
    virtual void ShowInformation(const std::string& AText) = 0;
    // A warning ("Output folder does not exit. ...").
    virtual void ShowWarning(const std::string& AText) = 0;
    // An error that a step did not guard: its text as the failure gives it (for example
    // "Cannot ClearTasks while working." or "'' is not a valid integer value").
    virtual void ShowError(const std::string& AText) = 0;
    // A question with Yes and No ("... Convert anyway?"): true to go on. The command line, which
    // asks nobody, says so and goes on.
    virtual bool Confirm(const std::string& AText) = 0;
};

}  // namespace vidorra
