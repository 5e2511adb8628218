#pragma once

class QObject;
class TSteering;

namespace Ui {
class TMainForm;
}

// The main window's pad: the arrows around Home, the zoom and the focus beside them.
void LayOutPad(Ui::TMainForm &form);
// Its pictures, and each button steering while it is held.
void ConnectPad(Ui::TMainForm &form, QObject *context, TSteering &steering);
// Each button's name and tip in the current language, with its keys.
void NamePad(Ui::TMainForm &form);
