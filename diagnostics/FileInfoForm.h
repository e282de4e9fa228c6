// The file information window (caption "File Information"): the current job's file name and
// length, and the main properties of its video and audio (the value labels are never cleared);
// beside them the list of every audio and subtitle track of the file.
#pragma once

#include <QDialog>

#include "FileInformation.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vidorra {

class TFileInfoForm : public QDialog {
public:
    explicit TFileInfoForm(QWidget* AParent = nullptr);

    // Shows ATexts in the value labels.
    void ShowTexts(const TFileInfoTexts& ATexts);
    // The texts as the labels hold them (the previous file's where the current one set nothing).
    TFileInfoTexts& Texts() { return FTexts; }

    int ShowModal() { return exec(); }

    QLabel* lblFileName;
    QLabel* lblMediaLength;
    QLabel* lblResolution;
    QLabel* lblVideoBitRate;
    QLabel* lblFrameRate;
    QLabel* lblSampleRate;
    QLabel* lblChannels;
    QLabel* lblAudioBitRate;
    QListWidget* lbTracks;
    QPushButton* btnOK;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    TFileInfoTexts FTexts;
};

}  // namespace vidorra
