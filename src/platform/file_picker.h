#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace mivo {

// A file on this device that the user chose: where it is, and the name to show and send.
struct PickedFile
{
    QString path;
    QString name;

    bool operator==(const PickedFile &) const = default;
};

// The system's way of choosing one file. None when the user cancelled.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    // One picture (the choice is limited to image files).
    virtual QCoro::Task<std::optional<PickedFile>> pickImage() = 0;
    // One file of any type.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile() = 0;
};

// The stand-in when nothing could be registered: every choice comes back empty.
class UnavailableFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickImage() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedFile>> pickFile() override { co_return std::nullopt; }
};

} // namespace mivo
