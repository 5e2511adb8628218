#pragma once

class QWidget;

// A first window, without a stored place: grown from the layout's size until
// the camera bar's names and every preset button show whole, centred where
// it was, within the screen. presets lays its buttons out for a width, in
// presetList.
void FitToContents(QWidget &window, const QWidget &cameraBar, const QWidget &presets,
                   const QWidget &presetList);
