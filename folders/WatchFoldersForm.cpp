/*
 * Builds the Watch Folders dialog in code and keeps its own copy of the list, FList, which the
 * widgets edit. ShowModal loads the copy and the format choices, and ShowRow paints one table row
 * from a watch. SelectRow loads a watch into the fields, and FieldsChanged writes the fields back
 * into that watch and repaints its row. FFilling is raised while the code itself sets widgets, so
 * the change signals that follow are ignored. ShowModal copies the list back to the caller only
 * when TryAccept has accepted the dialog.
 */
#include "WatchFoldersForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Catalogue.h"

namespace vidorra {

namespace {
QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// Sets the object name and returns the same widget, so creating and naming a widget fit in one
// assignment.
template <typename T>
T* Named(T* AWidget, const char* AName) {
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}
}  // namespace

TWatchFoldersForm::TWatchFoldersForm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("TWatchFoldersForm"));
    setWindowTitle(QStringLiteral("Watch Folders"));
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(QStringLiteral("Files that come into these folders are converted once they are complete."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // The table starts with no rows; ShowModal sets the row count from the list.
    sgWatches = Named(new QTableWidget(0, 4, this), "sgWatches");
    sgWatches->setHorizontalHeaderLabels({"Folder", "Output folder", "Format", "Options"});
    sgWatches->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgWatches->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place: the selected watch is edited through the fields below the
    // table.
    sgWatches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgWatches->verticalHeader()->hide();
    sgWatches->horizontalHeader()->setStretchLastSection(true);
    sgWatches->setColumnWidth(0, 170);
    sgWatches->setColumnWidth(1, 170);
    sgWatches->setColumnWidth(2, 190);
    sgWatches->setMinimumHeight(130);
    layout->addWidget(sgWatches);

    auto* listButtons = new QHBoxLayout;
    btnAdd = Named(new QPushButton(QStringLiteral("Add"), this), "btnAdd");
    btnRemove = Named(new QPushButton(QStringLiteral("Remove"), this), "btnRemove");
    listButtons->addWidget(btnAdd);
    listButtons->addWidget(btnRemove);
    listButtons->addStretch();
    layout->addLayout(listButtons);

    auto* fields = new QGridLayout;
    edFolder = Named(new QLineEdit(this), "edFolder");
    btnBrowseFolder = Named(new QPushButton(QStringLiteral("Browse..."), this), "btnBrowseFolder");
    edOutput = Named(new QLineEdit(this), "edOutput");
    btnBrowseOutput = Named(new QPushButton(QStringLiteral("Browse..."), this), "btnBrowseOutput");
    cbFormat = Named(new QComboBox(this), "cbFormat");
    fields->addWidget(new QLabel(QStringLiteral("Folder:"), this), 0, 0);
    fields->addWidget(edFolder, 0, 1);
    fields->addWidget(btnBrowseFolder, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("Output folder:"), this), 1, 0);
    fields->addWidget(edOutput, 1, 1);
    fields->addWidget(btnBrowseOutput, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Format:"), this), 2, 0);
    fields->addWidget(cbFormat, 2, 1, 1, 2);
    layout->addLayout(fields);

    chKeepTree = Named(new QCheckBox(QStringLiteral("Keep the folder structure"), this), "chKeepTree");
    chKeepDates = Named(new QCheckBox(QStringLiteral("Keep the dates"), this), "chKeepDates");
    chMoveToDone = Named(new QCheckBox(QStringLiteral("Move the source into a Done folder afterwards"), this), "chMoveToDone");
    chTakeExisting =
        Named(new QCheckBox(QStringLiteral("Convert the files already in the folder when watching starts"), this), "chTakeExisting");
    for (QCheckBox* box : {chKeepTree, chKeepDates, chMoveToDone, chTakeExisting}) layout->addWidget(box);

    lblHint = Named(new QLabel(this), "lblHint");
    lblHint->setWordWrap(true);
    layout->addWidget(lblHint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(700, 480);

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the new row is passed on. While FFilling is up, selection moves made by the code are
    // ignored, so SelectRow is not entered again from within itself.
    connect(sgWatches, &QTableWidget::currentCellChanged, this, [this](int ARow) {
        if (!FFilling) SelectRow(ARow);
    });
    // textEdited fires only on the user's typing, so setText in SelectRow writes nothing back. The
    // combo box and check boxes also signal when the code changes them, and FFilling covers those
    // cases.
    for (QLineEdit* edit : {edFolder, edOutput}) connect(edit, &QLineEdit::textEdited, this, [this] { FieldsChanged(); });
    connect(cbFormat, &QComboBox::currentIndexChanged, this, [this] { FieldsChanged(); });
    for (QCheckBox* box : {chKeepTree, chKeepDates, chMoveToDone, chTakeExisting})
        connect(box, &QCheckBox::toggled, this, [this] { FieldsChanged(); });
    // Does nothing when no folder dialog was given or no watch is selected. A dialog that returns
    // no value leaves the field unchanged. setText does not fire textEdited, so FieldsChanged is
    // called here by hand.
    auto browse = [this](QLineEdit* AEdit, const char* ACaption) {
        if (!SelectFolder || FRow < 0) return;
        if (const std::optional<std::string> folder = SelectFolder(ACaption, AEdit->text().toStdString())) {
            AEdit->setText(Q(*folder));
            FieldsChanged();
        }
    };
    connect(btnBrowseFolder, &QPushButton::clicked, this, [this, browse] { browse(edFolder, "Folder to watch"); });
    connect(btnBrowseOutput, &QPushButton::clicked, this, [this, browse] { browse(edOutput, "Output folder"); });
}

bool TWatchFoldersForm::ShowModal(TWatchFolderList& AList, TCatalogue& ACatalogue, const std::string& ADefaultOutput) {
    // The list is copied in, so Cancel leaves AList untouched.
    FList = AList;
    FCatalogue = &ACatalogue;
    FDefaultOutput = ADefaultOutput;
    FChoices = WatchFormatChoices(ACatalogue);
    // Filling the combo box and the table fires currentIndexChanged and currentCellChanged;
    // FFilling keeps both from writing to the list or selecting a row.
    FFilling = true;
    cbFormat->clear();
    for (const TWatchFormatChoice& choice : FChoices) cbFormat->addItem(Q(choice.Caption));
    // The row count goes to zero first, so no item from an earlier showing remains.
    sgWatches->setRowCount(0);
    sgWatches->setRowCount(static_cast<int>(FList.size()));
    for (int row = 0; row < static_cast<int>(FList.size()); ++row) ShowRow(row);
    FFilling = false;
    lblHint->clear();
    // Selects the first watch, or none when the list is empty, which disables the fields.
    SelectRow(FList.empty() ? -1 : 0);
    if (exec() != QDialog::Accepted) return false;
    AList = FList;
    return true;
}

void TWatchFoldersForm::ShowRow(int ARow) {
    const TWatchFolder& watch = FList[static_cast<std::size_t>(ARow)];
    // The stored title is shown only when no catalogue is set. Otherwise the caption of the
    // matched choice is shown, which can be the current format's or the first choice's when the
    // name is not found.
    std::string format = watch.Format.Title;
    if (FCatalogue) {
        const int choice = WatchFormatChoiceOf(FChoices, *FCatalogue, watch.Format);
        if (choice >= 0) format = FChoices[static_cast<std::size_t>(choice)].Caption;
    }
    const std::string texts[] = {watch.Folder.empty() ? "(choose a folder)" : watch.Folder, watch.OutputFolder, format,
                                 WatchOptionsText(watch)};
    for (int column = 0; column < 4; ++column) {
        // The new items replace the row's old ones, and the tooltip shows text that is cut off by
        // the column width.
        auto* item = new QTableWidgetItem(Q(texts[column]));
        item->setToolTip(Q(texts[column]));
        sgWatches->setItem(ARow, column, item);
    }
}

void TWatchFoldersForm::SelectRow(int ARow) {
    // A row outside the list becomes -1. For example, row 0 of an empty list after Remove gives
    // -1.
    FRow = ARow >= 0 && ARow < static_cast<int>(FList.size()) ? ARow : -1;
    FFilling = true;
    if (FRow >= 0) {
        const TWatchFolder& watch = FList[static_cast<std::size_t>(FRow)];
        // setCurrentCell fires currentCellChanged; FFilling keeps that signal from calling
        // SelectRow again.
        sgWatches->setCurrentCell(FRow, 0);
        edFolder->setText(Q(watch.Folder));
        edOutput->setText(Q(watch.OutputFolder));
        // Without a catalogue the index is -1, which leaves the combo box with no current item.
        cbFormat->setCurrentIndex(FCatalogue ? WatchFormatChoiceOf(FChoices, *FCatalogue, watch.Format) : -1);
        chKeepTree->setChecked(watch.KeepTree);
        chKeepDates->setChecked(watch.KeepDates);
        chMoveToDone->setChecked(watch.MoveToDone);
        chTakeExisting->setChecked(watch.TakeExisting);
    } else {
        // The combo box keeps its current item when no watch is selected; EnableFields disables it
        // instead.
        edFolder->clear();
        edOutput->clear();
        for (QCheckBox* box : {chKeepTree, chKeepDates, chMoveToDone, chTakeExisting}) box->setChecked(false);
    }
    FFilling = false;
    EnableFields();
}

void TWatchFoldersForm::EnableFields() {
    const bool selected = FRow >= 0;
    for (QWidget* field : std::initializer_list<QWidget*>{edFolder, btnBrowseFolder, edOutput, btnBrowseOutput, cbFormat,
                                                          chKeepTree, chKeepDates, chMoveToDone, chTakeExisting, btnRemove})
        field->setEnabled(selected);
}

void TWatchFoldersForm::FieldsChanged() {
    // Does nothing while the code fills the widgets or when no watch is selected.
    if (FFilling || FRow < 0) return;
    TWatchFolder& watch = FList[static_cast<std::size_t>(FRow)];
    watch.Folder = edFolder->text().toStdString();
    watch.OutputFolder = edOutput->text().toStdString();
    const int choice = cbFormat->currentIndex();
    // The format is rewritten only for a valid choice, so an empty combo box keeps the watch's
    // stored name.
    if (FCatalogue && choice >= 0 && choice < static_cast<int>(FChoices.size())) {
        watch.Format = NameOfFormat(*FCatalogue, FChoices[static_cast<std::size_t>(choice)].Profile,
                                    FChoices[static_cast<std::size_t>(choice)].Format);
        watch.Format.Edited.clear();
    }
    watch.KeepTree = chKeepTree->isChecked();
    watch.KeepDates = chKeepDates->isChecked();
    watch.MoveToDone = chMoveToDone->isChecked();
    watch.TakeExisting = chTakeExisting->isChecked();
    // The watch has changed, so its row is repainted and any earlier problem hint is cleared.
    ShowRow(FRow);
    lblHint->clear();
}

void TWatchFoldersForm::AddClick() {
    // Without a catalogue, a blank watch is added.
    FList.push_back(FCatalogue ? NewWatchFolder(FDefaultOutput, *FCatalogue) : TWatchFolder{});
    // FFilling covers setRowCount and ShowRow; SelectRow then selects the new row and loads its
    // fields.
    FFilling = true;
    sgWatches->setRowCount(static_cast<int>(FList.size()));
    ShowRow(static_cast<int>(FList.size()) - 1);
    FFilling = false;
    SelectRow(static_cast<int>(FList.size()) - 1);
    edFolder->setFocus();
}

void TWatchFoldersForm::RemoveClick() {
    if (FRow < 0) return;
    FList.erase(FList.begin() + FRow);
    FFilling = true;
    sgWatches->removeRow(FRow);
    FFilling = false;
    // For example, with three watches, removing row 2 leaves two and min(2, 1) selects row 1.
    // Removing the only watch gives min(0, -1) = -1, so nothing is selected.
    SelectRow(std::min(FRow, static_cast<int>(FList.size()) - 1));
}

bool TWatchFoldersForm::TryAccept() {
    // Watches are checked in list order. The first one with a problem is selected, its text is
    // shown in the hint and through ShowProblem, and the window stays open.
    for (std::size_t i = 0; i < FList.size(); ++i) {
        const std::string problem = WatchFolderProblem(FList, i);
        if (problem.empty()) continue;
        SelectRow(static_cast<int>(i));
        lblHint->setText(Q(problem));
        if (ShowProblem) ShowProblem(problem);
        return false;
    }
    accept();
    return true;
}

}  // namespace vidorra
