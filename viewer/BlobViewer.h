#pragma once
// The viewer of one BLOB or memo cell: its size and kind, and the content as an image, as text in
// a chosen Japanese encoding, or in hex, read a window at a time so that memory stays bounded
// whatever the size. It is modal: the content it reads must not change or go away meanwhile.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/ContentKind.h"
#include "viewer/TextDecoding.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TDataSet;
class TSaveDialog;

namespace viewer {

class HexView;
class ImageView;

class BlobViewer : public QDialog {
    Q_OBJECT
public:
    // `memo` opens the text view whatever the first bytes look like. Content from this size on
    // is saved with a progress dialog that can cancel.
    BlobViewer(std::unique_ptr<ContentSource> source, const QString& fieldName, bool memo,
               std::int64_t largeTransferBytes, QWidget* parent = nullptr);
    ~BlobViewer() override;

    ContentKind Kind() const noexcept { return kind_; }
    ViewKind View() const noexcept { return view_; }
    void SetView(ViewKind view);
    viewer::Encoding TextEncoding() const noexcept { return encoding_; }
    void SetTextEncoding(viewer::Encoding encoding);

    // The text view's page: the next and the previous window of the content.
    void NextTextPage();
    void PreviousTextPage();

    // The size and kind line.
    QString Summary() const;
    HexView* Hex() const noexcept { return hex_; }
    ImageView* Image() const noexcept { return image_; }
    QPlainTextEdit* TextPane() const noexcept { return text_; }

    // "ファイルに保存(&F)": asks for a file and writes the whole content to it.
    void SaveToFile();

    // Bytes the text view decodes per page.
    static constexpr std::size_t kTextPageBytes = std::size_t{64} << 10;

private:
    void BuildUi(const QString& fieldName);
    void ShowTextPage(const TextPosition& start);
    void UpdatePageControls();

    std::unique_ptr<ContentSource> source_;
    std::int64_t largeTransferBytes_;
    ContentKind kind_ = ContentKind::Binary;
    ViewKind view_ = ViewKind::Hex;
    viewer::Encoding encoding_ = viewer::Encoding::Utf8;
    bool imageLoaded_ = false;
    TextPage page_;
    bool pageLoaded_ = false;
    std::vector<TextPosition> previousPages_;  // starts of the pages before the current one

    QLabel* summary_ = nullptr;
    QButtonGroup* views_ = nullptr;
    QComboBox* encodings_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ImageView* image_ = nullptr;
    QWidget* textPage_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* position_ = nullptr;
    HexView* hex_ = nullptr;
    QPushButton* save_ = nullptr;
    std::unique_ptr<TSaveDialog> saveDialog_;
};

// Opens the viewer on one cell of the data set and returns when it is closed. A NULL cell is
// reported in an information box instead.
void ShowCellContent(QWidget* parent, const TDataSet& dataSet, int row, int field,
                     std::int64_t largeTransferBytes);

}  // namespace viewer
