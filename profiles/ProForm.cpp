/*
 * Shows the profile and format chooser, a frameless tool window with a profile grid on the left
 * and a format grid on the right. Each grid is a TChooserGrid over a TRowsModel, and its cells are
 * drawn here through TCellDelegate callbacks. Mouse moves and delay-timer ticks go to FState,
 * which answers with a TChooserChange; Apply carries that out by stopping or restarting the timer,
 * listing the formats again and repainting the grids. Open must run before any click, because it
 * sets the job list, resets the state and fills both models. A click on a format hands the choice
 * to ChooseFormat and hides the window; a painting failure is reported once per opening, after the
 * paint.
 */
#include "ProForm.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "Skin.h"

namespace vidorra {

namespace {

// Fixed by the chooser's design: highlight fill, its frame, the texts and the descriptions.
const QColor CellColour(Qt::white);
const QColor HighlightColour(0xFD, 0xD5, 0x97);
const QColor FrameColour(Qt::black);
const QColor TextColour(Qt::black);
const QColor DescriptionColour(0x44, 0x44, 0x44);

// The catalogue's icons are larger than a profile row; there they are drawn scaled to fit.
constexpr int ProfileIconSize = 22;

// Right and bottom edges as the cell's own coordinates count them (one past the last pixel).
int RightOf(const QRect& ARect) { return ARect.x() + ARect.width(); }
// Right and bottom are one past the last pixel, so Edges(5, 0, 95, 40) gives a 90 x 40 rectangle.
int BottomOf(const QRect& ARect) { return ARect.y() + ARect.height(); }
QRect Edges(int ALeft, int ATop, int ARight, int ABottom) { return QRect(ALeft, ATop, ARight - ALeft, ABottom - ATop); }

void FillHighlighted(QPainter& APainter, const QRect& ARect) {
    APainter.fillRect(ARect, HighlightColour);
    APainter.setPen(FrameColour);
    APainter.setBrush(Qt::NoBrush);
    // With a pen, drawRect covers one pixel more to the right and bottom, so the rectangle is
    // shrunk by one to keep the frame inside the fill.
    APainter.drawRect(ARect.adjusted(0, 0, -1, -1));
}

void DrawCentred(QPainter& APainter, const QImage& AImage, QPoint ACentre, int AMaxSize) {
    // In logical pixels: a picture made for a high-resolution screen has more of its own.
    QSize size = AImage.deviceIndependentSize().toSize();
    // Icons are only ever shrunk: with a limit of 22 a small icon keeps its size, 32 x 32 becomes
    // 22 x 22, and 44 x 22 becomes 22 x 11.
    if (size.width() > AMaxSize || size.height() > AMaxSize) size.scale(AMaxSize, AMaxSize, Qt::KeepAspectRatio);
    // The halves are integers, so an icon of odd size sits one pixel nearer the top-left.
    const QRect target(ACentre.x() - size.width() / 2, ACentre.y() - size.height() / 2, size.width(), size.height());
    APainter.save();
    APainter.setRenderHint(QPainter::SmoothPixmapTransform);
    APainter.drawImage(target, AImage);
    APainter.restore();
}

void DrawOneLine(QPainter& APainter, const QRect& ARect, const std::string& AText) {
    const QString text =
        APainter.fontMetrics().elidedText(QString::fromStdString(AText), Qt::ElideRight, std::max(ARect.width(), 0));
    APainter.drawText(ARect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Word-wrapped text in ARect. Only whole lines are drawn; when the text needs more lines than fit,
// the last line that fits ends with an ellipsis instead of a line cut in half.
void DrawWrapped(QPainter& APainter, const QRect& ARect, const QString& AText) {
    // There is nothing to draw, or no room to draw it in.
    if (ARect.width() <= 0 || ARect.height() <= 0 || AText.isEmpty()) return;
    QTextLayout layout(AText, APainter.font(), APainter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int fitting = 0;
    int lines = 0;
    // Every line of the whole text is laid out, and fitting counts the lines whose bottom is still
    // inside the rectangle. For example, three lines of 15 px in a 40 px rectangle leave fitting
    // at 2 and lines at 3.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(ARect.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
        if (y <= ARect.height()) fitting = lines;
    }
    layout.endLayout();

    const int whole = fitting < lines ? fitting - 1 : fitting;  // the lines drawn as laid out
    for (int i = 0; i < whole; ++i) layout.lineAt(i).draw(&APainter, ARect.topLeft());
    if (whole == lines) return;
    // When not even one line fits, whole is -1, and the clamp puts the elided rest on the first
    // line; the delegate's clip cuts off whatever falls outside the cell.
    const QTextLine last = layout.lineAt(std::max(whole, 0));
    // simplified joins the remaining lines into one run with single spaces, so the ellipsis
    // follows the words that fit one line.
    const QString rest = AText.mid(last.textStart()).simplified();
    const QString elided = APainter.fontMetrics().elidedText(rest, Qt::ElideRight, ARect.width());
    APainter.drawText(QRectF(ARect.left(), ARect.top() + last.position().y(), ARect.width(), last.height()),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
}

}  // namespace

// The row count of one grid (and the titles, for accessibility); the cells are drawn by the chooser.
class Tproform::TRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // A reset makes the grid fetch every row again, because the row count changes with each list.
    void SetTitles(std::vector<QString> ATitles) {
        beginResetModel();
        FTitles = std::move(ATitles);
        endResetModel();
    }
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override {
        // In a list model, child indexes have no rows.
        return AParent.isValid() ? 0 : static_cast<int>(FTitles.size());
    }
    QVariant data(const QModelIndex& AIndex, int ARole) const override {
        if (ARole != Qt::DisplayRole || !AIndex.isValid() || AIndex.row() >= rowCount()) return {};
        return FTitles[static_cast<std::size_t>(AIndex.row())];
    }

private:
    std::vector<QString> FTitles;
};

class Tproform::TCellDelegate : public QStyledItemDelegate {
public:
    using TDraw = std::function<void(QPainter&, const QRect&, int)>;
    TCellDelegate(TDraw ADraw, QObject* AParent) : QStyledItemDelegate(AParent), FDraw(std::move(ADraw)) {}
    // Each cell is clipped to its own rectangle and the painter state is restored afterwards, so a
    // drawing callback may change the font and pen, or overrun its cell, without touching the
    // neighbouring cells.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
        APainter->save();
        APainter->setClipRect(AOption.rect);
        FDraw(*APainter, AOption.rect, AIndex.row());
        APainter->restore();
    }

private:
    TDraw FDraw;
};

TChooserGrid::TChooserGrid(int AColumnWidth, int ARowHeight, QWidget* AParent) : QTableView(AParent) {
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum section size of 1 lets the designed sizes apply even below the style's default
    // minimum, and fixed mode keeps every row and column at the designed size.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(AColumnWidth);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(ARowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Tracking on the viewport as well delivers moves without a pressed button, which hovering
    // needs.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void TChooserGrid::mouseMoveEvent(QMouseEvent* AEvent) {
    // rowAt gives -1 where there is no row, and that -1 is passed on as it is.
    if (OnMouseRow) OnMouseRow(rowAt(static_cast<int>(AEvent->position().y())));
}

// Presses and double clicks are swallowed so the table view neither selects nor moves a current
// cell; only the release counts.
void TChooserGrid::mousePressEvent(QMouseEvent* AEvent) { AEvent->accept(); }

void TChooserGrid::mouseReleaseEvent(QMouseEvent* AEvent) {
    AEvent->accept();
    // A release outside the viewport, after dragging off the grid, is not a click.
    if (AEvent->button() == Qt::LeftButton && viewport()->rect().contains(AEvent->position().toPoint()) && OnClick)
        OnClick();
}

void TChooserGrid::mouseDoubleClickEvent(QMouseEvent* AEvent) { AEvent->accept(); }

Tproform::Tproform(TCatalogue& ACatalogue, const TSkin& ASkin, TErrorReporter& AReporter, QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::FramelessWindowHint), FCatalogue(ACatalogue), FReporter(AReporter) {
    setObjectName(QStringLiteral("Tproform"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    FArrow = ASkin.Picture("imgarrow.png");
    FArrowOver = ASkin.Picture("imgarrow_over.png");
    FDividerColour = ASkin.Colour("Line", QColor(Qt::lightGray));

    sgProfiles = new TChooserGrid(ProfileColumnWidth, ProfileRowHeight, this);
    sgProfiles->setObjectName(QStringLiteral("sgProfiles"));
    sgFormats = new TChooserGrid(FormatColumnWidth, FormatRowHeight, this);
    sgFormats->setObjectName(QStringLiteral("sgFormats"));
    // Both grids are white whatever the skin says about tables.
    for (QTableView* grid : {static_cast<QTableView*>(sgProfiles), static_cast<QTableView*>(sgFormats)}) {
        // The style sheet and the auto-filled background both keep the grids white under any skin.
        grid->setStyleSheet(QStringLiteral("QTableView { background: white; border: none; }"));
        grid->setAutoFillBackground(true);
    }

    FProfileModel = new TRowsModel(this);
    FFormatModel = new TRowsModel(this);
    sgProfiles->setModel(FProfileModel);
    sgFormats->setModel(FFormatModel);
    // The delegates and models have the chooser as parent, so they live exactly as long as the
    // lambdas' captured this.
    sgProfiles->setItemDelegate(new TCellDelegate(
        [this](QPainter& APainter, const QRect& ARect, int ARow) { sgProfilesDrawCell(APainter, ARect, ARow); }, this));
    sgFormats->setItemDelegate(new TCellDelegate(
        [this](QPainter& APainter, const QRect& ARect, int ARow) { sgFormatsDrawCell(APainter, ARect, ARow); }, this));

    sgProfiles->OnMouseRow = [this](int ARow) { sgProfilesMouseMove(ARow); };
    sgFormats->OnMouseRow = [this](int ARow) { sgFormatsMouseMove(ARow); };
    sgFormats->OnClick = [this] { sgFormatsClick(); };

    // A repeating timer: it is stopped only when Apply is told to stop it, or when the chooser
    // hides.
    ProfileChangeDelayTimer = new QTimer(this);
    ProfileChangeDelayTimer->setObjectName(QStringLiteral("ProfileChangeDelayTimer"));
    ProfileChangeDelayTimer->setInterval(ProfileChangeDelay);
    connect(ProfileChangeDelayTimer, &QTimer::timeout, this, [this] { ProfileChangeDelayTimerTimer(); });

    // The designed size holds until Open fixes the real height for the catalogue.
    resize(ChooserWidth, DesignedChooserHeight);
}

Tproform::~Tproform() = default;

bool Tproform::Open(TJobList& AJobs, int ACurrentJob, const QRect& AProfileFieldOnScreen) {
    // Without jobs the chooser does not open, and nothing is changed.
    if (AJobs.empty()) return false;
    FJobs = &AJobs;
    FCurrentJob = ACurrentJob;
    // Lets a drawing failure be reported again, once, for this opening.
    FDrawFailureReported = false;

    const QSize size(ChooserWidth, ChooserHeightFor(FCatalogue));
    setFixedSize(size);
    // The screen under the profile field's centre, else the primary screen, gives the area the
    // window is placed within; with no screen at all an empty rectangle is passed.
    const QScreen* screen = QGuiApplication::screenAt(AProfileFieldOnScreen.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    move(ChooserPosition(AProfileFieldOnScreen, size, screen ? screen->availableGeometry() : QRect()));

    // The state is reset before the rows are listed, because ListFormats lists the profile that
    // the state names.
    FState.Reset(FCatalogue);
    FProfileRows = ProfileRows(FCatalogue);
    std::vector<QString> titles;
    for (const TProfileRow& row : FProfileRows) titles.push_back(QString::fromStdString(row.Title));
    FProfileModel->SetTitles(std::move(titles));
    ListFormats();
    // When the reset state names a format row, that row is scrolled into view.
    if (FState.HoveredFormat() >= 0 && FState.HoveredFormat() < FFormatModel->rowCount())
        sgFormats->scrollTo(FFormatModel->index(FState.HoveredFormat()), QAbstractItemView::EnsureVisible);

    show();
    raise();
    // Activation matters here: changeEvent hides the chooser whenever it is visible but not the
    // active window.
    activateWindow();
    return true;
}

void Tproform::ListFormats() {
    FFormatRows = FormatRows(FCatalogue, FState.ListedProfile());
    std::vector<QString> titles;
    for (const TFormatRow& row : FFormatRows) titles.push_back(QString::fromStdString(row.Title));
    FFormatModel->SetTitles(std::move(titles));
}

// The timer is handled first, then the format list, then the repaints, so a repaint already shows
// the newly listed formats.
void Tproform::Apply(const TChooserChange& AChange) {
    switch (AChange.Timer) {
        case TDelayTimer::Keep:
            break;
        case TDelayTimer::Stop:
            ProfileChangeDelayTimer->stop();
            break;
        case TDelayTimer::Restart:
            ProfileChangeDelayTimer->start();
            break;
    }
    if (AChange.FormatsListed) ListFormats();
    if (AChange.ProfilesRepaint) sgProfiles->viewport()->update();
    if (AChange.FormatsRepaint) sgFormats->viewport()->update();
}

void Tproform::sgProfilesMouseMove(int ARow) { Apply(FState.MouseOverProfiles(ARow)); }

void Tproform::ProfileChangeDelayTimerTimer() { Apply(FState.DelayTick()); }

void Tproform::sgFormatsMouseMove(int ARow) {
    // How the format grid reacts depends on whether a profile change is still waiting on the delay
    // timer.
    Apply(FState.MouseOverFormats(ARow, ProfileChangeDelayTimer->isActive()));
}

void Tproform::sgFormatsClick() {
    const std::optional<TChooserState::TChoice> choice = FState.Clicked(FCatalogue);
    if (!choice || !FJobs) return;  // no format under the mouse: the chooser stays open
    // Without an IsApplyToAll callback, only the current job takes the format.
    const bool applyToAll = IsApplyToAll && IsApplyToAll();
    ChooseFormat(FCatalogue, *FJobs, FCurrentJob, choice->Profile, choice->Format, applyToAll, FReporter);
    if (OnJobsChanged) OnJobsChanged();
    hide();
    // The chooser is hidden first, so activating the owner's window does not run changeEvent's
    // hide again.
    if (QWidget* owner = parentWidget()) owner->window()->activateWindow();
}

void Tproform::sgProfilesDrawCell(QPainter& APainter, const QRect& ARect, int ARow) {
    try {
        const int right = RightOf(ARect);
        APainter.fillRect(ARect, CellColour);
        const bool highlighted = ARow == FState.HighlightedProfile();
        // The highlight is inset 5 px from both sides of the cell.
        if (highlighted) FillHighlighted(APainter, Edges(ARect.left() + 5, ARect.top(), right - 5, BottomOf(ARect)));
        // at() throws for a row beyond the list, and the catch turns that into the single report.
        const TProfileRow& row = FProfileRows.at(static_cast<std::size_t>(ARow));
        if (const QImage* icon = Icon(row.IconIndex))
            DrawCentred(APainter, *icon, QPoint(ARect.left() + 15, ARect.top() + 12), ProfileIconSize);
        APainter.setPen(TextColour);
        DrawOneLine(APainter, Edges(ARect.left() + 32, ARect.top() + 5, right - 10, BottomOf(ARect)), row.Title);
        const QImage& arrow = highlighted ? FArrowOver : FArrow;
        if (!arrow.isNull()) APainter.drawImage(QPoint(right - 17, ARect.top() + 5), arrow);
    } catch (...) {
        DrawCellFailed(CLM_ProfileDrawCell);
    }
}

void Tproform::sgFormatsDrawCell(QPainter& APainter, const QRect& ARect, int ARow) {
    try {
        const int right = RightOf(ARect);
        const int bottom = BottomOf(ARect);
        APainter.fillRect(ARect, CellColour);
        const bool hovered = ARow == FState.HoveredFormat();
        if (hovered) {
            // The column keeps its fixed width while the viewport narrows for the scroll bar, so
            // the highlight stops short of the part under the bar.
            const int rightInset = sgFormats->verticalScrollBar()->isVisible() ? 20 : 5;
            FillHighlighted(APainter, Edges(ARect.left() + 5, ARect.top(), right - rightInset, bottom));
        }
        // The background and highlight are drawn before this check, so a row past the list still
        // shows as an empty cell.
        if (ARow < 0 || static_cast<std::size_t>(ARow) >= FFormatRows.size()) return;
        const TFormatRow& row = FFormatRows[static_cast<std::size_t>(ARow)];
        if (const QImage* icon = Icon(row.IconIndex))
            DrawCentred(APainter, *icon, QPoint(ARect.left() + 28, ARect.top() + 20), FormatRowHeight);

        QFont font = APainter.font();
        font.setBold(true);
        APainter.setFont(font);
        APainter.setPen(TextColour);
        // The title is drawn bold in the cell's upper 18 px; the description goes below it, grey
        // unless the row is hovered.
        DrawOneLine(APainter, Edges(ARect.left() + 50, ARect.top() + 2, right, ARect.top() + 20), row.Title);

        font.setBold(false);
        APainter.setFont(font);
        APainter.setPen(hovered ? TextColour : DescriptionColour);
        const QRect description = Edges(ARect.left() + 50, ARect.top() + 20, right - 20, bottom - 2);
        DrawWrapped(APainter, description, QString::fromStdString(row.Description));
    } catch (...) {
        DrawCellFailed(CLM_FormatsDrawCell);
    }
}

// A report shows a window, which must not happen inside painting: it is made once the painting is
// over, and once per opening (a cell that cannot be drawn fails on every repaint).
void Tproform::DrawCellFailed(const char* AMark) {
    if (FDrawFailureReported) return;
    FDrawFailureReported = true;
    const std::string message = DrawCellErrorMessage(FCatalogue);
    // The message is copied into the lambda, and the call is bound to this, so the report is
    // dropped if the chooser is destroyed first.
    QTimer::singleShot(0, this, [this, message, AMark] { FReporter.ReportError(message, AMark); });
}

const QImage* Tproform::Icon(int AIconIndex) const {
    // An out-of-range index and a null picture both give no icon, and the row is then drawn
    // without one.
    if (AIconIndex < 0 || static_cast<std::size_t>(AIconIndex) >= FCatalogue.ProfileIconList.size()) return nullptr;
    const QImage& picture = FCatalogue.ProfileIconList[static_cast<std::size_t>(AIconIndex)].Picture;
    return picture.isNull() ? nullptr : &picture;
}

void Tproform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CellColour);
    // A one-pixel divider at ChooserDividerX; the grids are placed over the rest of the window.
    painter.fillRect(QRect(ChooserDividerX, 0, 1, height()), FDividerColour);
}

void Tproform::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    // The profile grid sits at the left edge and the format grid against the right edge, both full
    // height; the strip between them shows the window's own white and the divider.
    sgProfiles->setGeometry(0, 0, ProfileColumnWidth, height());
    sgFormats->setGeometry(width() - FormatColumnWidth, 0, FormatColumnWidth, height());
}

// Hiding on loss of activation lets a click anywhere else close the chooser without choosing.
void Tproform::changeEvent(QEvent* AEvent) {
    QWidget::changeEvent(AEvent);
    // Another window of this program or of another one took the focus.
    if (AEvent->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
}

void Tproform::hideEvent(QHideEvent* AEvent) {
    // A pending profile change must not fire while the chooser is hidden; the next Open resets the
    // state anyway.
    ProfileChangeDelayTimer->stop();
    QWidget::hideEvent(AEvent);
}

void Tproform::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape) {
        // Escape closes without choosing and, as a click on a format does, gives activation back
        // to the owner's window.
        hide();
        if (QWidget* owner = parentWidget()) owner->window()->activateWindow();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

}  // namespace vidorra
