/*
 * Shows the desktop's labels and the drives' animated pictures with their badges as child widgets
 * of one desk widget, and turns mouse drags and double-clicks on them into calls to the desktop
 * and the owner's callbacks. Labels follow the desktop's label list through its change handlers;
 * pictures are kept by drive pointer and leave when the drive is removed. Replies update a drive's
 * movie and badge at once, while CheckAnimations covers what no reply announces: a drive gone
 * silent, or polling paused. A picture must be created and placed before its badge is filled,
 * because the badge is measured from it.
 */
#include "DeskView.h"

#include "Desktop.h"
#include "devices/DriveBadge.h"
#include "app/MainCore.h"
#include "devices/DeviceClass.h"
#include "devices/MonitorStatusText.h"
#include "params/ParamDb.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>

namespace {
// The picture plays at twice its own frame timing while the drive runs.
constexpr int RunningSpeed = 200;
// Values the tooltip lists: the first of the monitor panel's.
constexpr int TipValues = 8;
// How far a badge may reach beyond its picture's sides together: less than the gap between
// two pictures.
constexpr double SilentOpacity = 0.35;

// Each state its own colours and frame; the words and marks of the badge tell them apart on
// a greyscale screen too.
// Polling paused: the badge says so, whatever the drive did before.
const QString PausedStyle =
    QStringLiteral("background:#f0f0f0;color:#505050;border:1px dashed #808080;");

QString badgeStyle(TDriveLook look) {
    switch (look) {
    case TDriveLook::Running:
        return QStringLiteral("background:#1b7a2c;color:white;border:1px solid #0d4a18;");
    case TDriveLook::Stopped:
        return QStringLiteral("background:#e4e4e4;color:black;border:1px solid #808080;");
    case TDriveLook::Tripped:
        return QStringLiteral(
            "background:#c01818;color:white;border:2px solid black;font-weight:bold;");
    case TDriveLook::Offline:
        return QStringLiteral("background:white;color:#505050;border:1px dashed #505050;");
    case TDriveLook::Disabled:
        return QStringLiteral("background:#d8d8d8;color:#404040;border:1px dotted #404040;"
                              "font-style:italic;");
    case TDriveLook::Mismatch:
        return QStringLiteral(
            "background:#ffd27f;color:black;border:2px dashed #b05000;font-weight:bold;");
    // Waiting takes the style after the switch, which a value outside the enumerators would get
    // too.
    case TDriveLook::Waiting:
        break;
    }
    return QStringLiteral("background:#fff6d8;color:#505050;border:1px dotted #808080;");
}
} // namespace

TDeskView::TDeskView(QWidget* desk, TDesktop& desktop, TMainCore& core)
    : QObject(desk)
    , FDesk(desk)
    , FDesktop(desktop)
    , FCore(core) {
    TDeskLabels& labels = desktop.Labels;
    labels.OnAdded = [this](const TDeskLabel& l) { labelAdded(l); };
    labels.OnChanged = [this](const TDeskLabel& l) { labelChanged(l); };
    labels.OnRemoved = [this](int id) { labelRemoved(id); };
    // OnAdded tells only of labels added from now on, so those already in the list get their
    // widgets here.
    for (const TDeskLabel& l : labels.LabelList) labelAdded(l);
    // FPictures is keyed by the drive's address; an entry that outlived its drive would leave
    // CheckAnimations reading a deleted object.
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) { removePicture(dev); });
}

// The handlers capture this, and the desktop was passed in by reference and may live on, so they
// are taken back before the view goes.
TDeskView::~TDeskView() {
    TDeskLabels& labels = FDesktop.Labels;
    labels.OnAdded = nullptr;
    labels.OnChanged = nullptr;
    labels.OnRemoved = nullptr;
}

void TDeskView::labelAdded(const TDeskLabel& l) {
    auto* view = new QLabel(FDesk);
    view->setObjectName(QStringLiteral("DeskLabel%1").arg(l.Id));
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->installEventFilter(this);
    // Entered in the map before labelChanged, which finds the widget by its id and does nothing
    // for an unknown one.
    FLabels[l.Id] = view;
    labelChanged(l);
    view->show();
}

void TDeskView::labelChanged(const TDeskLabel& l) {
    QLabel* view = LabelView(l.Id);
    if (!view) return;
    QFont font = view->font();
    font.setBold(true);
    // QFont accepts only point sizes above zero, so a stored size of 0 or less is shown as 1.
    font.setPointSize(std::max<int>(1, l.FontSize));
    view->setFont(font);
    const TRgb c = ColorIndexToColor(l.ColorIndex);
    QPalette pal = view->palette();
    pal.setColor(QPalette::WindowText, QColor(c.R, c.G, c.B));
    view->setPalette(pal);
    const TLabelShown shown = FDesktop.LabelShown(l);
    view->setText(shown.Text);
    view->setToolTip(shown.Tip);
    view->move(l.Left, l.Top);
    // Comes last, since the size follows from both the font and the text set above.
    view->adjustSize();
}

void TDeskView::RefreshLabels() {
    for (const TDeskLabel& l : FDesktop.Labels.LabelList) labelChanged(l);
}

void TDeskView::labelRemoved(int id) {
    const auto it = FLabels.find(id);
    if (it == FLabels.end()) return;
    // The label may be the one whose double-click opened the dialog that removed it.
    it->second->hide();
    it->second->deleteLater();
    // The entry goes at once while the widget lives until the event loop deletes it; events that
    // still reach it match no id and fall through eventFilter.
    FLabels.erase(it);
}

QLabel* TDeskView::LabelView(int id) const {
    const auto it = FLabels.find(id);
    return it == FLabels.end() ? nullptr : it->second;
}

// Answers 0 for an object that is no label, and eventFilter relies on that, so a label's Id must
// not be 0.
int TDeskView::labelIdOf(const QObject* label) const {
    for (const auto& [id, view] : FLabels)
        if (view == label) return id;
    return 0;
}

// Gives the file content of animation n, read once and then kept for every drive that shows it. n
// must be within 1..AnimationCount, which the caller checks, as it indexes FTemplates directly. A
// failed or empty read sets error and leaves the slot empty, so the next call tries the file
// again.
QByteArray TDeskView::templateOf(int n, QString& error) {
    QByteArray& bytes = FTemplates[static_cast<size_t>(n - 1)];
    if (!bytes.isEmpty()) return bytes;
    QFile f(FCore.AppDir + TDesktop::AnimationFile(n));
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.fileName() + QStringLiteral(": ") + f.errorString();
        return {};
    }
    bytes = f.readAll();
    if (bytes.isEmpty()) error = f.fileName() + QStringLiteral(": empty file");
    return bytes;
}

// Animation number 0 means the drive has no picture. CurDevice moves along with the loop and stays
// at the last drive.
void TDeskView::CreateDevAnimations() {
    for (const auto& dev : FCore.DevList->FDeviceDatas) {
        FCore.CurDevice = dev.get();
        if (dev->GetToByte(FDataAt::Animation) != 0) CreateDevAnimation(dev.get());
    }
}

// Builds the picture, movie and badge of a drive, or only places and refreshes them when they
// exist; a changed animation number therefore needs removePicture first, as DeviceChanged does.
// The movie stands at its first frame until SetDevAnimation starts it.
void TDeskView::CreateDevAnimation(TDeviceClass* dev) {
    const int n = dev->GetToByte(FDataAt::Animation);
    if (n < 1 || n > TDesktop::AnimationCount) {
        FDesktop.ReportPictureError(n, QStringLiteral("animation number %1 is not 1..5").arg(n));
        return;
    }
    // This adds an empty entry, which the failure path below erases again: removePicture and
    // others count on an entry having its picture, badge and movie. After that erase, pic must not
    // be used.
    TPicture& pic = FPictures[dev];
    if (!pic.Img) {
        QString error;
        const QByteArray bytes = templateOf(n, error);
        auto* buffer = new QBuffer;
        buffer->setData(bytes);
        auto* movie = new QMovie(buffer, QByteArray(), FDesk);
        // QMovie does not own the device it reads from. As its child, the buffer is deleted with
        // the movie, here on failure and later in removePicture.
        buffer->setParent(movie);
        if (bytes.isEmpty() || !movie->isValid()) {
            // A reading error from templateOf is kept; the movie's own message serves only when
            // there were bytes but they are no valid animation.
            if (error.isEmpty())
                error = FCore.AppDir + TDesktop::AnimationFile(n) + QStringLiteral(": ") +
                        movie->lastErrorString();
            delete movie;
            FPictures.erase(dev);
            FDesktop.ReportPictureError(n, error);
            return;
        }
        pic.Movie = movie;
        pic.Number = n;
        pic.Img = new QLabel(FDesk);
        pic.Img->setObjectName(QStringLiteral("Img%1").arg(dev->DevID()));
        pic.Img->setAttribute(Qt::WA_TranslucentBackground);
        pic.Img->setScaledContents(true);
        pic.Img->setMovie(movie);
        // Gives the label an image without running the movie, so a drive that stands still is
        // visible too.
        movie->jumpToFrame(0);
        // Only the picture gets the filter, so the badge cannot be dragged or double-clicked.
        pic.Img->installEventFilter(this);
        pic.Caption = new QLabel(FDesk);
        pic.Caption->setObjectName(QStringLiteral("Badge%1").arg(dev->DevID()));
        pic.Caption->setAlignment(Qt::AlignCenter);
        pic.Caption->setMargin(2);
    }
    // Sets the picture's width, from which RefreshBadge works out how much text fits.
    PlacePicture(dev);
    pic.Img->show();
    pic.Caption->show();
    RefreshBadge(dev);
}

// Brings the picture in line with the drive's data. With the same animation number only place,
// motion and badge are renewed; going from 2 to 3 removes the old widgets and builds new ones, and
// going to 0 only removes them. A drive without a picture counts as number 0, and then the three
// calls find nothing to do.
void TDeskView::DeviceChanged(TDeviceClass* dev) {
    const int n = dev->GetToByte(FDataAt::Animation);
    const auto it = FPictures.find(dev);
    const int shown = it == FPictures.end() ? 0 : it->second.Number;
    if (n == shown) {
        PlacePicture(dev);
        SetDevAnimation(dev);
        RefreshBadge(dev);
        return;
    }
    // Another picture, or none.
    removePicture(dev);
    if (n >= 1 && n <= TDesktop::AnimationCount) {
        CreateDevAnimation(dev);
        SetDevAnimation(dev);
    }
}

void TDeskView::PlacePicture(const TDeviceClass* dev) {
    QLabel* img = Picture(dev);
    if (!img) return;
    const TAnimPlace p = TDesktop::AnimationPlace(*dev);
    const int size = TDesktop::DefaultPictureSize;
    // A stored width or height of 0 stands for the default size, each taken by itself.
    img->setGeometry(p.Left, p.Top, p.Width ? p.Width : size, p.Height ? p.Height : size);
    placeBadge(FPictures.at(dev));
}

void TDeskView::placeBadge(const TPicture& pic) {
    if (!pic.Img || !pic.Caption) return;
    // Under the picture, centred on it, as wide as it and a little more for a long name, so
    // that badges of pictures side by side never cover each other; longer text wraps.
    const QRect img = pic.Img->geometry();
    // With a picture 100 wide and an overhang of, say, 20, a text needing 80 gives a badge of 100,
    // one needing 110 gives 110, and one needing 150 gives 120 and wraps.
    const int width = std::min(img.width() + BadgeOverhang,
                               std::max(img.width(), pic.Caption->sizeHint().width()));
    pic.Caption->setWordWrap(pic.Caption->sizeHint().width() > width);
    const int height = pic.Caption->heightForWidth(width);
    // QRect::bottom() is the picture's last row, so two rows stay free: top 10 and height 50 give
    // bottom 59 and a badge starting at 62.
    pic.Caption->setGeometry(img.center().x() - width / 2, img.bottom() + 3, width,
                             height > 0 ? height : pic.Caption->sizeHint().height());
}

// Pairs of name and value text for the tooltip, at most TipValues of them. Items without a name
// are skipped and do not count towards that limit. Without a database the list is empty.
std::vector<std::pair<QString, QString>> TDeskView::liveValues(const TDeviceClass& dev) {
    std::vector<std::pair<QString, QString>> values;
    if (!FCore.Db) return values;
    auto it = FGridItems.find(dev.sType);
    if (it == FGridItems.end()) {
        TMonitorGridItems items;
        // Without the database's names the tooltip has none; the event log has the reason.
        (void)items.Load(*FCore.Db, dev.sType);
        // Kept even when Load failed, so that a failing load is not repeated at every badge
        // refresh.
        it = FGridItems.emplace(dev.sType, items).first;
    }
    for (int item = 1; item <= TMonitorGridItems::Count && int(values.size()) < TipValues; ++item) {
        const QString name = it->second.Item(item).Name.trimmed();
        if (name.isEmpty()) continue;
        const QString value = it->second.ValueText(item, dev, FCore.Scale);
        values.emplace_back(name, value.isEmpty() ? QStringLiteral("—") : value);
    }
    return values;
}

void TDeskView::RefreshBadge(TDeviceClass* dev) {
    const auto it = FPictures.find(dev);
    if (it == FPictures.end() || !it->second.Caption) return;
    const TPicture& pic = it->second;
    const bool paused = !FCore.DevList->TimeEnable();
    const TDriveBadge b = DriveBadgeOf(*dev, FCore.DevTypeNameOf(dev),
                                       dev->Fault ? FCore.GetFaultStr(dev) : QString(),
                                       liveValues(*dev), FCore.English, SilentSeconds, paused);
    // Each line elided to the badge's width: a long fault name must not grow the badge over
    // the labels below it; the tooltip holds it whole.
    const int room = pic.Img->width() + BadgeOverhang - 2 * pic.Caption->margin() - 4;
    // elidedText works on a single line, so title and state are taken apart at every line break
    // and joined again.
    QStringList lines = (b.Title + QLatin1Char('\n') + b.State).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = pic.Caption->fontMetrics().elidedText(line, Qt::ElideRight, room);
    const QString text = lines.join(QLatin1Char('\n'));
    // A disabled drive keeps its own look during a pause.
    const QString style =
        paused && b.Look != TDriveLook::Disabled ? PausedStyle : badgeStyle(b.Look);
    // This runs at every state reply and check; setting a style sheet makes Qt restyle the widget,
    // so it is done only on a change. Style comes before placing, because bold type and borders
    // change the size the badge needs.
    if (pic.Caption->text() != text || pic.Caption->styleSheet() != style) {
        pic.Caption->setStyleSheet(style);
        pic.Caption->setText(text);
        placeBadge(pic);
    }
    // Set every time: the values in the tooltip change while the badge's text stays the same.
    pic.Caption->setToolTip(b.Tip);
    pic.Img->setToolTip(b.Tip);
    // A silent drive's picture fades, and every one while polling pauses: what it shows is
    // no longer known.
    const bool silent = b.Look == TDriveLook::Offline || paused;
    // The enabled flag records whether the picture is faded, so the effect is changed only when
    // the state flips. Setting a null effect removes the old one, and Qt deletes the effect that
    // is replaced.
    if (pic.Img->isEnabled() == silent) {
        pic.Img->setEnabled(!silent);
        auto* fade = silent ? new QGraphicsOpacityEffect(pic.Img) : nullptr;
        if (fade) fade->setOpacity(SilentOpacity);
        pic.Img->setGraphicsEffect(fade);
    }
}

QLabel* TDeskView::Badge(const TDeviceClass* dev) const {
    const auto it = FPictures.find(dev);
    return it == FPictures.end() ? nullptr : it->second.Caption;
}

// Starts, resumes or pauses the movie by the drive's state alone; holding it while polling is
// paused is left to CheckAnimations.
void TDeskView::SetDevAnimation(TDeviceClass* dev) {
    QMovie* movie = Movie(dev);
    if (!movie) return;
    if (TDesktop::AnimationRuns(*dev)) {
        movie->setSpeed(RunningSpeed);
        if (movie->state() == QMovie::Paused)
            movie->setPaused(false);
        else if (movie->state() == QMovie::NotRunning)
            movie->start();
    } else if (movie->state() == QMovie::Running) {
        // Paused rather than stopped: the picture keeps the frame it stood at.
        movie->setPaused(true);
    }
}

// Renews what depends on time or on the pause and not on a reply: a drive that has gone silent
// sends nothing that would lead to ReplyArrived. Movies are only paused or resumed here; one that
// has never run is started by SetDevAnimation.
void TDeskView::CheckAnimations() {
    const bool paused = !FCore.DevList->TimeEnable();
    for (const auto& [dev, pic] : FPictures) {
        if (pic.Movie && pic.Movie->state() == QMovie::Running &&
            (paused || !TDesktop::AnimationRuns(*dev)))
            pic.Movie->setPaused(true);
        else if (!paused && pic.Movie && pic.Movie->state() == QMovie::Paused &&
                 TDesktop::AnimationRuns(*dev))
            pic.Movie->setPaused(false);
        // The map's keys are const pointers, but the drives came in as non-const through
        // CreateDevAnimation.
        RefreshBadge(const_cast<TDeviceClass*>(dev));
        const TDriveLook look = DriveLookOf(*dev, SilentSeconds);
        if (FDesktop.Labels.Created &&
            (look == TDriveLook::Offline || look == TDriveLook::Mismatch))
            FDesktop.Labels.ForgetValues(static_cast<uint8_t>(dev->DevID()));
    }
    // The values on the desktop are from before the pause: faded, not claimed as live.
    for (const auto& [id, view] : FLabels) {
        // The effect itself is the record of the fading, so a label must not be given a graphics
        // effect for another purpose.
        const bool faded = view->graphicsEffect() != nullptr;
        if (faded == paused) continue;
        auto* fade = paused ? new QGraphicsOpacityEffect(view) : nullptr;
        if (fade) fade->setOpacity(SilentOpacity);
        view->setGraphicsEffect(fade);
    }
}

// Labels are refreshed at any reply of the drive, since any may carry a value they show; movie and
// badge only at a state reply, and only if the drive has a picture.
void TDeskView::ReplyArrived(TDeviceClass* dev, uint16_t sendAdd, uint8_t function) {
    if (FDesktop.Labels.Created) FDesktop.Labels.RefreshDeskLabels(*dev);
    if (TDeviceClass::IsStateReply(sendAdd, function) && Picture(dev)) {
        SetDevAnimation(dev);
        RefreshBadge(dev);
    }
}

QLabel* TDeskView::Picture(const TDeviceClass* dev) const {
    const auto it = FPictures.find(dev);
    return it == FPictures.end() ? nullptr : it->second.Img;
}

QMovie* TDeskView::Movie(const TDeviceClass* dev) const {
    const auto it = FPictures.find(dev);
    return it == FPictures.end() ? nullptr : it->second.Movie;
}

std::optional<QRect> TDeskView::PictureGeometry(const TDeviceClass* dev) const {
    if (const QLabel* img = Picture(dev)) return img->geometry();
    return std::nullopt;
}

// Moves only the widgets. The drive's data is not written, so the next PlacePicture puts the
// picture back at its stored place.
void TDeskView::SetPictureGeometry(const TDeviceClass* dev, const QRect& rect) {
    if (QLabel* img = Picture(dev)) {
        img->setGeometry(rect);
        placeBadge(FPictures.at(dev));
    }
}

// Called both for a removed drive and for a changed animation number; a drive without a picture is
// no error. The pointer serves only as the key and the drive is not read.
void TDeskView::removePicture(const TDeviceClass* dev) {
    const auto it = FPictures.find(dev);
    if (it == FPictures.end()) return;
    // The picture may be the one whose double-click opened the dialog that deleted the drive.
    it->second.Img->hide();
    it->second.Img->deleteLater();
    it->second.Caption->hide();
    it->second.Caption->deleteLater();
    it->second.Movie->stop();
    it->second.Movie->deleteLater();
    FPictures.erase(it);
}

TDeviceClass* TDeskView::deviceOf(const QObject* picture) const {
    for (const auto& [dev, pic] : FPictures)
        if (pic.Img == picture) return const_cast<TDeviceClass*>(dev);
    return nullptr;
}

// Handles the mouse for labels and pictures; any other object goes to the base class. True ends
// the event here, false lets the widget have it.
bool TDeskView::eventFilter(QObject* watched, QEvent* event) {
    const int labelId = labelIdOf(watched);
    TDeviceClass* dev = labelId ? nullptr : deviceOf(watched);
    if (!labelId && !dev) return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* me = static_cast<QMouseEvent*>(event);
        // A drag begins only with the left button and while UpdateLayout is set; otherwise the
        // press passes on and FClickDown stays false, so the release is ignored too.
        if (me->button() != Qt::LeftButton || !FDesktop.UpdateLayout) return false;
        FClickDown = true;
        FPress = me->position().toPoint();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !FClickDown) return false;
        FClickDown = false;
        // The control jumps by the distance the pointer moved while pressed.
        const QPoint moved = me->position().toPoint() - FPress;
        // A plain click stores no new place.
        if (moved.isNull()) return true;
        const QPoint to = widget->pos() + moved;
        if (labelId) {
            FDesktop.LabelDragged(labelId, to.x(), to.y());
        } else {
            FDesktop.PictureDragged(*dev, to.x(), to.y());
            // Takes the place from the drive's data after PictureDragged, not from the pointer, so
            // the picture stands where the data says.
            widget->move(dev->RightToWord(FDataAt::AnimLeft), dev->RightToWord(FDataAt::AnimTop));
            placeBadge(FPictures.at(dev));
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // The callback may open a dialog that deletes the label or the drive, so neither widget
        // nor dev is used after it.
        if (labelId) {
            if (OnLabelDblClick) OnLabelDblClick();
        } else if (OnPictureDblClick) {
            OnPictureDblClick(dev);
        }
        return true;
    default:
        return false;
    }
}
