#pragma once

// Stand-ins for what the platform layer asks the system (the clock, message boxes, file dialogs,
// settings, drives): a test puts one in place with the layer's setter, answers for the user and
// reads back what was asked.

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Services.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::fakes {

class Clock : public platform::Clock {
public:
    double now = 0;
    double step = 0; // added after every reading
    double seconds() override {
        const double reading = now;
        now += step;
        return reading;
    }
};

class MessageBoxes : public platform::MessageBoxes {
public:
    struct Shown {
        QString caption;
        QString text;
        Icon icon;
    };
    QList<Shown> shown;
    void show(const QString& caption, const QString& text, Icon icon) override {
        shown.append({caption, text, icon});
    }
};

class FileDialogs : public platform::FileDialogs {
public:
    struct Request {
        Mode mode;
        QString filter;
        QString fileName;
    };
    QList<Request> requests;
    QList<std::optional<QString>> answers; // taken in order; none left means cancel
    std::optional<QString> run(Mode mode, const QString& filter, const QString& fileName, QWidget*) override {
        requests.append({mode, filter, fileName});
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class Settings : public platform::SettingsStore {
public:
    QHash<QString, QString> values; // "application/section/key"
    QString value(const QString& application, const QString& section, const QString& key,
                  const QString& fallback) override {
        return values.value(application + u'/' + section + u'/' + key, fallback);
    }
};

class Drives : public platform::DriveList {
public:
    QStringList roots;
    QStringList drives() override { return roots; }
};

} // namespace platform::fakes
