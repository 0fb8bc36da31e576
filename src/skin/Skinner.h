#pragma once
// The window-skinning component: holds its stored settings and gives the window it sits on a
// modest look of ours. Nothing in the program calls it after it is created.

#include <QObject>
#include <QString>

class QWidget;

namespace skin
{

struct SkinSettings {
    qint32 extentX = 1270; // design-time size, 0.01 mm
    qint32 extentY = 1270;
    qint32 maxbutton = 0;
    qint32 oldforecolor = 0;
    qint32 titlebarskin = 1;
    qint32 bodyskin = 2;
    qint32 skin = 99;
    bool mintobarbutton = true;
    bool changeskinbutton = false;
    QString sysdisableskincaption;
};

class Skinner : public QObject
{
    Q_OBJECT
public:
    Skinner(QWidget* window, const SkinSettings& settings);
    const SkinSettings& settings() const { return settings_; }

private:
    SkinSettings settings_;
};

} // namespace skin
