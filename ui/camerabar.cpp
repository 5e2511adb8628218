#include "camerabar.h"

#include "layouts.h"
#include "linklamp.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Between the lamp and the name, in pixels.
const int LampGap = 4;
// A name shows whole up to this many average characters; a shortened one
// keeps at least the smaller number.
const int LongestName = 16;
const int ShortestName = 6;

// Cells of one width, as many to a row as fit at their preferred width, in
// further rows after that; a width short of one preferred cell shrinks the
// single column down to the smallest cell.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget *parent)
        : QLayout(parent) {}
    ~TFlowLayout() override { qDeleteAll(FItems); }

    void addItem(QLayoutItem *item) override { FItems.append(item); }
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int index) const override { return FItems.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        const int inner = width - margins.left() - margins.right();
        return Height(Columns(inner)) + margins.top() + margins.bottom();
    }

    QSize sizeHint() const override {
        const int items = count();
        return QSize(items * Cell().width() + std::max(items - 1, 0) * spacing(), Height(items)) +
               Extra();
    }

    QSize minimumSize() const override { return QSize(SmallestCell(), Height(count())) + Extra(); }

    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        const QRect inner = rect.marginsRemoved(contentsMargins());
        const int columns = Columns(inner.width());
        const int width = std::clamp((inner.width() - (columns - 1) * spacing()) / columns,
                                     SmallestCell(), Cell().width());
        const int height = Cell().height();
        for (int i = 0; i < count(); ++i) {
            const int column = i % columns;
            const int row = i / columns;
            FItems[i]->setGeometry(QRect(inner.left() + column * (width + spacing()),
                                         inner.top() + row * (height + spacing()), width, height));
        }
    }

private:
    QSize Extra() const {
        const QMargins margins = contentsMargins();
        return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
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

    int Columns(int width) const { return ColumnCount(width, Cell().width(), spacing(), count()); }

    int Height(int columns) const {
        const int rows = count() == 0 ? 0 : (count() + columns - 1) / columns;
        return rows * Cell().height() + std::max(rows - 1, 0) * spacing();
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
        setAccessibleName(name);
        // Hovering or clicking the lamp is hovering or clicking the button.
        FLamp->setAttribute(Qt::WA_TransparentForMouseEvents);
        UpdateTexts();
    }

    void SetLink(const TCameraLink &link) {
        FLink = link;
        FLamp->SetLink(link);
        UpdateTexts();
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
        const QString link = LinkText(FLink);
        setToolTip(FName + u'\n' + link);
        setAccessibleDescription(link);
    }

    QString FName;
    TLinkLamp *FLamp;
    TCameraLink FLink;
};

TCameraBar::TCameraBar(QWidget *parent)
    : QWidget(parent) {
    auto *layout = new TFlowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
        auto *button = new TCameraButton(names[i], this);
        button->setObjectName(u"btnCamera%1"_s.arg(i + 1));
        button->installEventFilter(this);
        layout()->addWidget(button);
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
    SetSelected(0);
}

void TCameraBar::SetSelected(int index) {
    for (qsizetype i = 0; i < FButtons.size(); ++i) {
        const bool selected = i == index;
        FButtons[i]->setChecked(selected);
        // The others are reached with the arrow keys, not with Tab.
        FButtons[i]->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TCameraBar::SetLink(int index, const TCameraLink &link) {
    if (index >= 0 && index < FButtons.size())
        FButtons[index]->SetLink(link);
}

void TCameraBar::ApplyLanguage() {
    for (TCameraButton *button : std::as_const(FButtons))
        button->ApplyLanguage();
}

bool TCameraBar::eventFilter(QObject *watched, QEvent *event) {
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
