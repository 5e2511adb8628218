#include "presetbar.h"

#include "i18n.h"
#include "layouts.h"
#include "presetbutton.h"

#include <QMenu>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shorter rows where all ten would not fit otherwise, taller ones for a finger.
const int PresetRowMinimum = 22;
const int PresetRowMaximum = 48;
// A picture's rows: a shot seen above and below the name's band.
const int PictureRowMinimum = 54;
const int PictureRowMaximum = 72;
// Narrower columns would leave little of a name; a wide list gets more columns.
const int PresetColumnWidth = 200;

} // namespace

TPresetBar::TPresetBar(QWidget *parent)
    : QWidget(parent)
    , FLayout(new TColumnsLayout(PresetColumnWidth, PresetRowMinimum, PresetRowMaximum, this)) {
    FLayout->setContentsMargins(0, 0, 0, 0);
}

void TPresetBar::SetPresets(const QList<TPresetEntry> &presets) {
    qDeleteAll(findChildren<TPresetButton *>(Qt::FindDirectChildrenOnly));
    QWidget *previous = nullptr;
    for (const TPresetEntry &preset : presets) {
        if (!preset.Enabled)
            continue;
        auto *button = new TPresetButton(preset.Index, preset.Name, this);
        button->setProperty("tag", preset.Index);
        button->SetPicture(FPictures.value(preset.Index));
        FLayout->addWidget(button);
        const int index = preset.Index;
        connect(button, &QPushButton::clicked, this, [this, index] { emit Recall(index); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button, index, name = preset.Name](const QPoint &position) {
                    ShowMenu(button->mapToGlobal(position), index, name);
                });
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    FitRows();
}

void TPresetBar::FitRows() {
    const QList<TPresetButton *> buttons =
        findChildren<TPresetButton *>(Qt::FindDirectChildrenOnly);
    const bool pictured = std::any_of(buttons.begin(), buttons.end(), [](TPresetButton *button) {
        return !button->Picture().isNull();
    });
    FLayout->SetRowHeights(pictured ? PictureRowMinimum : PresetRowMinimum,
                           pictured ? PictureRowMaximum : PresetRowMaximum);
}

QWidget *TPresetBar::LastButton() const {
    const QList<TPresetButton *> buttons =
        findChildren<TPresetButton *>(Qt::FindDirectChildrenOnly);
    return buttons.isEmpty() ? nullptr : buttons.last();
}

TPresetButton *TPresetBar::Button(int index) const {
    for (TPresetButton *button : findChildren<TPresetButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->property("tag").toInt() == index)
            return button;
    }
    return nullptr;
}

void TPresetBar::SetPicture(int index, const QImage &picture) {
    if (picture.isNull())
        FPictures.remove(index);
    else
        FPictures.insert(index, picture);
    if (TPresetButton *button = Button(index))
        button->SetPicture(picture);
    FitRows();
}

void TPresetBar::SetPictures(const QHash<int, QImage> &pictures) {
    FPictures = pictures;
    for (TPresetButton *button : findChildren<TPresetButton *>(Qt::FindDirectChildrenOnly))
        button->SetPicture(FPictures.value(button->property("tag").toInt()));
    FitRows();
}

QImage TPresetBar::Picture(int index) const {
    return FPictures.value(index);
}

void TPresetBar::ShowMenu(const QPoint &globalPosition, int index, const QString &name) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // "&" would otherwise turn into a shortcut mark and vanish from the entry.
    QAction *store =
        menu->addAction(TrFmt(u"main.preset.store"_s, {QString(name).replace(u'&', u"&&"_s)}));
    connect(store, &QAction::triggered, this, [this, index] { emit Store(index); });
    menu->addSeparator();
    QAction *update = menu->addAction(Tr(u"main.preset.updatePicture"_s));
    connect(update, &QAction::triggered, this, [this, index] { emit UpdatePicture(index); });
    QAction *forget = menu->addAction(Tr(u"main.preset.forgetPicture"_s));
    forget->setEnabled(FPictures.contains(index));
    connect(forget, &QAction::triggered, this, [this, index] { emit ForgetPicture(index); });
    menu->popup(globalPosition);
}
