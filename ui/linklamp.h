#pragma once

#include "camera.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// What the operator reads for a link, in the current language.
QString LinkText(const TCameraLink &link);
// The lamp's colour for a link state.
QColor LinkColour(TCameraLink::TState state);

enum class TLampText { Shown, Hidden };

// A round lamp in the link's colour, with the link's text beside it (a child
// label named lblLink) or, where there is no room for words, alone.
class TLinkLamp : public QWidget {
    Q_OBJECT

public:
    explicit TLinkLamp(QWidget *parent = nullptr, TLampText text = TLampText::Shown);

    void SetLink(const TCameraLink &link);
    // Re-reads the texts after a change of language.
    void ApplyLanguage();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int Diameter() const;
    void UpdateTexts();
    void PlaceLabel();

    TCameraLink FLink;
    QLabel *FLabel = nullptr;
};
