#include "platform/data/FileIO.h"

#include "platform/data/DataTexts.h"
#include "platform/data/NativeFile.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

const char* StepText(FileStep step) {
    switch (step) {
        case FileStep::Open:
            return texts::kFileOpenFailed;
        case FileStep::Read:
            return texts::kFileReadFailed;
        case FileStep::Create:
            return texts::kFileCreateFailed;
        case FileStep::Write:
            return texts::kFileWriteFailed;
        case FileStep::Finish:
            return texts::kFileFinishFailed;
    }
    return texts::kFileOpenFailed;
}

}  // namespace

std::string FileErrorReason(int err) {
    using native::Reason;
    switch (native::ReasonOf(err)) {
        case Reason::NoSpace:
            return "ディスクの空き領域が足りません。";
        case Reason::Denied:
            return "アクセスが許可されていません。";
        case Reason::ReadOnlyFileSystem:
            return "読み取り専用のファイル システムです。";
        case Reason::NotFound:
            return "ファイルまたはフォルダーが見つかりません。";
        case Reason::IsFolder:
            return "ファイルではなくフォルダーです。";
        case Reason::Busy:
            return "他のプログラムがファイルを使用中です。";
        case Reason::NotFolder:
            return "パスの途中にフォルダーでないものがあります。";
        case Reason::NameTooLong:
            return "ファイル名が長すぎます。";
        case Reason::DiskError:
            return "ディスクの読み書きでエラーが発生しました。";
        case Reason::TooBig:
            return "ファイルが大きすぎます。";
        case Reason::RunningProgram:
            return "実行中のプログラムが使っているファイルです。";
        case Reason::TooManyOpen:
            return "開いているファイルが多すぎます。";
        case Reason::NoMemory:
            return "メモリが足りません。";
        case Reason::Other:
            break;
    }
    return "システム エラー " + std::to_string(err) + " (" + native::SystemText(err) + ")。";
}

void RaiseFileError(FileStep step, const std::string& path, int err) {
    const std::string message = texts::Format(StepText(step), win32::Utf8ToAnsi(path),
                                              win32::Utf8ToAnsi(FileErrorReason(err)));
    if (step == FileStep::Open || step == FileStep::Read) throw EFOpenError(message);
    throw EFCreateError(message);
}

void ReplacingFile::Write(const char* data, std::size_t length) {
    if (const int err = native::Write(file_, data, length)) RaiseFileError(FileStep::Write, path_, err);
}

}  // namespace data
