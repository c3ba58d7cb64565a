#pragma once

#include "file_picker.h"

#include <QStringList>

namespace mivo {

// Chooses a file with the Qt Quick file dialog, made in the application window's own QML
// engine when asked: no Qt Widgets, and the native dialog where the platform has one. The
// dialog is named "filePickerDialog" and belongs to the window while it is open.
class QuickFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickImage() override;
    QCoro::Task<std::optional<PickedFile>> pickFile() override;

private:
    static QCoro::Task<std::optional<PickedFile>> pick(QStringList nameFilters);
};

} // namespace mivo
