#ifndef QTABOUT_H
#define QTABOUT_H

#include <QDialog>

// Names the author, the thesis and the shader the flame is based on. Lives
// for one modal run, opened from the settings dialog.
class QtAbout : public QDialog
{
    Q_OBJECT

public:
    explicit QtAbout(QWidget *parent = nullptr);
    ~QtAbout() override;
};

#endif // QTABOUT_H
