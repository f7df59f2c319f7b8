#pragma once

#include <QMainWindow>

class TMainF : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainF(const QString& appDir, QWidget* parent = nullptr);

    QString AppDir;
    QString sCompany;
};
