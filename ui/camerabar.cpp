#include "camerabar.h"

#include "i18n.h"
#include "layouts.h"
#include "linklamp.h"
#include "tallyframe.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Between the lamp and the name, in pixels.
const int LampGap = 4;
// A name shows whole up to this many average characters; a shortened one
// keeps at least the smaller number.
const int LongestName = 16;
const int ShortestName = 6;

// Cells in one row, each as wide as the widest preferred one while the width
// holds them, then narrower, down to the widest smallest one; below that the
// row is wider than its room and its owner scrolls it.
class TRowLayout : public QLayout {
public:
    explicit TRowLayout(QWidget *parent)
        : QLayout(parent) {}
    ~TRowLayout() override { qDeleteAll(FItems); }

    void addItem(QLayoutItem *item) override { FItems.append(item); }
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int index) const override { return FItems.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }

    QSize sizeHint() const override { return RowFor(Cell().width()); }
    QSize minimumSize() const override { return RowFor(SmallestCell()); }

    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        const QRect inner = rect.marginsRemoved(contentsMargins());
        const int items = std::max(count(), 1);
        const int width = std::clamp((inner.width() - (items - 1) * spacing()) / items,
                                     SmallestCell(), Cell().width());
        for (int i = 0; i < count(); ++i)
            FItems[i]->setGeometry(
                QRect(inner.left() + i * (width + spacing()), inner.top(), width, Cell().height()));
    }

private:
    QSize RowFor(int cellWidth) const {
        const QMargins margins = contentsMargins();
        const int items = count();
        return QSize(items * cellWidth + std::max(items - 1, 0) * spacing() + margins.left() +
                         margins.right(),
                     Cell().height() + margins.top() + margins.bottom());
    }

    // The widest preferred cell and the tallest.
    QSize Cell() const {
        QSize cell;
        for (const QLayoutItem *item : FItems)
            cell = cell.expandedTo(item->sizeHint());
        return cell;
    }

    int SmallestCell() const {
        int width = 0;
        for (const QLayoutItem *item : FItems)
            width = std::max(width, item->minimumSize().width());
        return width;
    }

    QList<QLayoutItem *> FItems;
};

} // namespace

// A camera's button: its lamp, then its name, shortened to the button's width.
// Clicks leave the check alone: the bar's owner decides what is selected.
class TCameraButton : public QPushButton {
public:
    TCameraButton(const QString &name, QWidget *parent)
        : QPushButton(parent)
        , FName(name)
        , FLamp(new TLinkLamp(this, TLampText::Hidden)) {
        setCheckable(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Hovering or clicking the lamp is hovering or clicking the button.
        FLamp->setAttribute(Qt::WA_TransparentForMouseEvents);
        UpdateTexts();
    }

    void SetLink(const TCameraLink &link) {
        FLink = link;
        FLamp->SetLink(link);
        UpdateTexts();
    }

    void SetTally(TTally tally) {
        if (tally == FTally)
            return;
        FTally = tally;
        UpdateTexts();
        update();
    }

    void ApplyLanguage() {
        FLamp->ApplyLanguage();
        UpdateTexts();
    }

    QSize sizeHint() const override { return SizeFor(LongestName); }
    QSize minimumSizeHint() const override { return SizeFor(ShortestName); }

protected:
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect caption = ContentsRect().adjusted(FLamp->width() + LampGap, 0, 0, 0);
        const QString shown =
            fontMetrics().elidedText(FName, Qt::ElideRight, std::max(caption.width(), 0));
        style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), shown,
                              QPalette::ButtonText);
        PaintTallyFrame(painter, rect(), FTally);
    }

    void resizeEvent(QResizeEvent *event) override {
        QPushButton::resizeEvent(event);
        PlaceLamp();
    }

    void changeEvent(QEvent *event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            PlaceLamp();
            updateGeometry();
        }
    }

private:
    QRect ContentsRect() const {
        QStyleOptionButton option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    }

    // The button around the lamp and as much of the name as the given
    // number of average characters.
    QSize SizeFor(int characters) const {
        const QFontMetrics metrics = fontMetrics();
        const int name =
            std::min(metrics.horizontalAdvance(FName), metrics.averageCharWidth() * characters);
        const QSize lamp = FLamp->sizeHint();
        const QSize contents(lamp.width() + LampGap + name,
                             std::max(lamp.height(), metrics.height()));
        QStyleOptionButton option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
    }

    void PlaceLamp() {
        const QRect contents = ContentsRect();
        QRect lamp(QPoint(), FLamp->sizeHint());
        lamp.moveCenter(contents.center());
        lamp.moveLeft(contents.left());
        FLamp->setGeometry(lamp);
    }

    void UpdateTexts() {
        switch (FTally) {
        case TTally::Program:
            setAccessibleName(TrFmt(u"main.tally.program"_s, {FName}));
            break;
        case TTally::Preview:
            setAccessibleName(TrFmt(u"main.tally.preview"_s, {FName}));
            break;
        case TTally::Unknown:
        case TTally::Off:
            setAccessibleName(FName);
            break;
        }
        const QString link = LinkText(FLink);
        setToolTip(FName + u'\n' + link);
        setAccessibleDescription(link);
    }

    QString FName;
    TLinkLamp *FLamp;
    TCameraLink FLink;
    TTally FTally = TTally::Unknown;
};

TCameraBar::TCameraBar(QWidget *parent)
    : QWidget(parent)
    , FScroll(new QScrollArea(this))
    , FRow(new QWidget(FScroll)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FScroll);
    // Seen as a plain row of buttons; the scroll bar comes only where they do not fit.
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setFocusPolicy(Qt::NoFocus);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized by the bar: the room there is, or the names whole where even
    // shortened they would not fit.
    FScroll->setWidgetResizable(false);
    FScroll->viewport()->setAutoFillBackground(false);
    auto *row = new TRowLayout(FRow);
    row->setContentsMargins(0, 0, 0, 0);
    FScroll->setWidget(FRow);
    FRow->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TCameraBar::sizeHint() const {
    return {FRow->sizeHint().width(), RowHeight(FRow->sizeHint().width())};
}

QSize TCameraBar::minimumSizeHint() const {
    // Any width holds the row, scrolled; the height follows the width.
    return {0, RowHeight(width())};
}

int TCameraBar::RowHeight(int width) const {
    const int row = FRow->minimumSizeHint().height();
    return FRow->minimumSizeHint().width() > width
               ? row + FScroll->horizontalScrollBar()->sizeHint().height()
               : row;
}

void TCameraBar::FitRow() {
    const QSize whole = FRow->sizeHint();
    const int least = FRow->minimumSizeHint().width();
    FRow->resize(least <= width() ? width() : whole.width(), whole.height());
}

void TCameraBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    FitRow();
    // The scroll bar's room comes and goes with the width.
    if (const bool scrolled = FRow->minimumSizeHint().width() > width(); scrolled != FScrolled) {
        FScrolled = scrolled;
        updateGeometry();
    }
    ShowChecked();
}

void TCameraBar::ShowChecked() {
    // Once the row has placed its buttons for the new width.
    QTimer::singleShot(0, this, [this] {
        for (TCameraButton *button : std::as_const(FButtons))
            if (button->isChecked())
                FScroll->ensureWidgetVisible(button, 0, 0);
    });
}

void TCameraBar::SetCameras(const QStringList &names) {
    qDeleteAll(FButtons);
    FButtons.clear();
    // Made after the window's other controls, the buttons would come last in
    // its Tab chain; they belong where the bar is. setTabOrder passes over a
    // widget that takes no focus, as the bar does but for the chaining.
    setFocusPolicy(Qt::TabFocus);
    QWidget *previous = this;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *button = new TCameraButton(names[i], FRow);
        button->setObjectName(u"btnCamera%1"_s.arg(i + 1));
        button->installEventFilter(this);
        FRow->layout()->addWidget(button);
        const int index = int(i);
        connect(button, &QPushButton::clicked, this, [this, button, index] {
            if (!button->isChecked())
                emit SelectionWanted(index);
        });
        setTabOrder(previous, button);
        previous = button;
        FButtons.append(button);
    }
    setFocusPolicy(Qt::NoFocus);
    FRow->layout()->activate();
    FitRow();
    updateGeometry();
    SetSelected(0);
}

void TCameraBar::SetSelected(int index) {
    for (qsizetype i = 0; i < FButtons.size(); ++i) {
        const bool selected = i == index;
        FButtons[i]->setChecked(selected);
        // The others are reached with the arrow keys, not with Tab.
        FButtons[i]->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    }
    ShowChecked();
}

void TCameraBar::SetLink(int index, const TCameraLink &link) {
    if (index >= 0 && index < FButtons.size())
        FButtons[index]->SetLink(link);
}

void TCameraBar::SetTally(int index, TTally tally) {
    if (index >= 0 && index < FButtons.size())
        FButtons[index]->SetTally(tally);
}

void TCameraBar::ApplyLanguage() {
    for (TCameraButton *button : std::as_const(FButtons))
        button->ApplyLanguage();
}

bool TCameraBar::eventFilter(QObject *watched, QEvent *event) {
    // A button reached with the keys scrolls into sight.
    if (event->type() == QEvent::FocusIn)
        FScroll->ensureWidgetVisible(static_cast<QWidget *>(watched), 0, 0);
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const qsizetype at = std::find(FButtons.cbegin(), FButtons.cend(), watched) - FButtons.cbegin();
    qsizetype next = at;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = at - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = at + 1;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (next >= 0 && next < FButtons.size())
        FButtons[next]->setFocus(Qt::TabFocusReason);
    return true;
}
