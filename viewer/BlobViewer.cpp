#include "viewer/BlobViewer.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>

#include "platform/data/DB.h"
#include "platform/vcl/AnsiStrings.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ModalSeam.h"
#include "platform/vcl/TransferProgress.h"
#include "viewer/ContentSource.h"
#include "viewer/HexView.h"
#include "viewer/ImageView.h"
#include "viewer/ViewerTexts.h"

namespace viewer {

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

QString Number(std::int64_t n) {
    return QLocale(QLocale::Japanese).toString(static_cast<qlonglong>(n));
}

}  // namespace

BlobViewer::BlobViewer(std::unique_ptr<ContentSource> source, const QString& fieldName, bool memo,
                       std::int64_t largeTransferBytes, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), largeTransferBytes_(largeTransferBytes) {
    // Only the first bytes decide kind and encoding, so the first screen comes at once whatever
    // the size.
    const std::string head = ReadWindow(*source_, 0, kKindSampleBytes);
    const bool complete = static_cast<std::int64_t>(head.size()) >= source_->Size();
    kind_ = DetectKind(head, complete);
    encoding_ = DetectEncoding(head, complete);
    BuildUi(fieldName);
    SetView(DefaultView(kind_, memo));
}

BlobViewer::~BlobViewer() = default;

void BlobViewer::BuildUi(const QString& fieldName) {
    setObjectName(QStringLiteral("BlobViewer"));
    setWindowTitle(Text(texts::kTitle).arg(fieldName));
    setSizeGripEnabled(true);
    resize(760, 540);
    auto* layout = new QVBoxLayout(this);

    summary_ = new QLabel(Summary(), this);
    summary_->setObjectName(QStringLiteral("Summary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);

    auto* bar = new QHBoxLayout;
    views_ = new QButtonGroup(this);
    const std::pair<ViewKind, const char*> buttons[] = {{ViewKind::Image, texts::kImageView},
                                                        {ViewKind::Text, texts::kTextView},
                                                        {ViewKind::Hex, texts::kHexView}};
    for (auto [view, caption] : buttons) {
        auto* b = new QPushButton(Text(caption), this);
        b->setCheckable(true);
        b->setAutoDefault(false);
        views_->addButton(b, static_cast<int>(view));
        bar->addWidget(b);
    }
    connect(views_, &QButtonGroup::idClicked, this,
            [this](int id) { GuardedCall([&] { SetView(static_cast<ViewKind>(id)); }); });
    bar->addSpacing(16);
    auto* encodingLabel = new QLabel(Text(texts::kEncoding), this);
    encodings_ = new QComboBox(this);
    encodings_->setObjectName(QStringLiteral("Encoding"));
    encodingLabel->setBuddy(encodings_);
    for (Encoding e : kEncodings) encodings_->addItem(EncodingName(e), static_cast<int>(e));
    encodings_->setCurrentIndex(encodings_->findData(static_cast<int>(encoding_)));
    connect(encodings_, &QComboBox::activated, this, [this](int index) {
        GuardedCall(
            [&] { SetTextEncoding(static_cast<Encoding>(encodings_->itemData(index).toInt())); });
    });
    bar->addWidget(encodingLabel);
    bar->addWidget(encodings_);
    bar->addStretch(1);
    layout->addLayout(bar);

    stack_ = new QStackedWidget(this);
    image_ = new ImageView(stack_);
    textPage_ = new QWidget(stack_);
    auto* textLayout = new QVBoxLayout(textPage_);
    textLayout->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(textPage_);
    text_->setObjectName(QStringLiteral("TextView"));
    text_->setReadOnly(true);
    textLayout->addWidget(text_, 1);
    auto* pages = new QHBoxLayout;
    previous_ = new QPushButton(Text(texts::kPreviousPage), textPage_);
    next_ = new QPushButton(Text(texts::kNextPage), textPage_);
    for (QPushButton* b : {previous_, next_}) b->setAutoDefault(false);
    position_ = new QLabel(textPage_);
    position_->setObjectName(QStringLiteral("TextPosition"));
    pages->addWidget(previous_);
    pages->addWidget(next_);
    pages->addWidget(position_, 1);
    textLayout->addLayout(pages);
    connect(previous_, &QPushButton::clicked, this,
            [this] { GuardedCall([&] { PreviousTextPage(); }); });
    connect(next_, &QPushButton::clicked, this, [this] { GuardedCall([&] { NextTextPage(); }); });
    hex_ = new HexView(*source_, stack_);
    stack_->addWidget(image_);
    stack_->addWidget(textPage_);
    stack_->addWidget(hex_);
    layout->addWidget(stack_, 1);

    auto* buttons2 = new QHBoxLayout;
    save_ = new QPushButton(Text(texts::kSaveToFile), this);
    save_->setObjectName(QStringLiteral("SaveToFile"));
    save_->setAutoDefault(false);
    auto* close = new QPushButton(Text(texts::kClose), this);
    close->setObjectName(QStringLiteral("Close"));
    connect(save_, &QPushButton::clicked, this, [this] { GuardedCall([&] { SaveToFile(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons2->addWidget(save_);
    buttons2->addStretch(1);
    buttons2->addWidget(close);
    layout->addLayout(buttons2);
}

QString BlobViewer::Summary() const {
    const std::int64_t size = source_->Size();
    return Text(texts::kSize).arg(Number(size), ByteSizeText(size)) + QStringLiteral("　") +
           Text(texts::kKind).arg(KindName(kind_));
}

void BlobViewer::SetView(ViewKind view) {
    view_ = view;
    views_->button(static_cast<int>(view))->setChecked(true);
    // The encoding means something only to the text view; elsewhere it would be a guess on
    // binary data.
    encodings_->setEnabled(view == ViewKind::Text);
    switch (view) {
        case ViewKind::Image:
            if (!imageLoaded_) {
                imageLoaded_ = true;
                image_->SetImage(DecodeImage(*source_));
            }
            stack_->setCurrentWidget(image_);
            break;
        case ViewKind::Text:
            if (!pageLoaded_) ShowTextPage({});
            stack_->setCurrentWidget(textPage_);
            break;
        case ViewKind::Hex:
            stack_->setCurrentWidget(hex_);
            break;
    }
}

void BlobViewer::SetTextEncoding(Encoding encoding) {
    encoding_ = encoding;
    encodings_->setCurrentIndex(encodings_->findData(static_cast<int>(encoding)));
    // Character boundaries differ between encodings: start again at the beginning.
    previousPages_.clear();
    ShowTextPage({});
    if (view_ != ViewKind::Text) SetView(ViewKind::Text);
}

void BlobViewer::ShowTextPage(const TextPosition& start) {
    page_ = ReadTextPage(*source_, encoding_, start, kTextPageBytes);
    pageLoaded_ = true;
    text_->setPlainText(page_.text);
    UpdatePageControls();
}

void BlobViewer::NextTextPage() {
    if (page_.atEnd) return;
    previousPages_.push_back(page_.start);
    ShowTextPage(page_.next);
}

void BlobViewer::PreviousTextPage() {
    if (previousPages_.empty()) return;
    const TextPosition start = previousPages_.back();
    previousPages_.pop_back();
    ShowTextPage(start);
}

void BlobViewer::UpdatePageControls() {
    previous_->setEnabled(!previousPages_.empty());
    next_->setEnabled(!page_.atEnd);
    const std::int64_t size = source_->Size();
    position_->setText(Text(texts::kTextPosition)
                           .arg(Number(size == 0 ? 0 : page_.start.offset + 1),
                                Number(page_.next.offset), Number(size)));
}

void BlobViewer::SaveToFile() {
    if (!saveDialog_) {
        saveDialog_ = std::make_unique<TSaveDialog>(nullptr);
        saveDialog_->SetTitle(Text(texts::kSaveToFileTitle));
    }
    if (!saveDialog_->Execute()) return;
    const QString fileName = saveDialog_->FileName();
    TTransferProgress progress(this, Text(texts::kSavingCaption), fileName, largeTransferBytes_);
    SaveContentToFile(*source_, fileName, std::ref(progress));
}

void ShowCellContent(QWidget* parent, const TDataSet& dataSet, int row, int field,
                     std::int64_t largeTransferBytes) {
    const TField* f = dataSet.Fields().Fields(field);
    const QString name = AnsiToQString(f->FieldName());
    std::unique_ptr<ContentSource> source = OpenCellContent(dataSet, row, field);
    if (!source) {
        MessageDlg(Text(texts::kNullCell).arg(name), TMsgDlgType::mtInformation);
        return;
    }
    BlobViewer viewer(std::move(source), name, f->DataType() == ftMemo, largeTransferBytes, parent);
    ExecModal(viewer);
}

}  // namespace viewer
