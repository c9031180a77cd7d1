#include "ui/RunWindows.h"

#include <QImage>
#include <QPixmap>

#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "platform/widgets.h"
#include "ui/AboutWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"

namespace {

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

std::vector<std::string> TWindowSettings::PictureMasks() {
  std::vector<std::string> masks;
  auto* list = optionsWindow->typeList;
  const int rows = list->RowCount();
  for (int i = 0; i < rows; ++i) {
    if (list->Checked(i)) masks.push_back("*" + list->Row(i)->text(0).toStdString());
  }
  return masks;
}

std::vector<std::string> TWindowSettings::PictureFolders() {
  const QListWidget* folders = optionsWindow->folderList;
  if (!optionsWindow->multipleFoldersBox->isChecked() || folders->count() == 0) {
    return {optionsWindow->folderTree->SelectedPath()};
  }
  std::vector<std::string> list;
  for (int i = 0; i < folders->count(); ++i) list.push_back(folders->item(i)->text().toStdString());
  return list;
}

int TWindowSettings::ThumbnailWidth() { return optionsWindow->thumbnailWidthEdit->Value(); }
int TWindowSettings::MaxThumbnailWidth() { return optionsWindow->thumbnailWidthEdit->MaxValue(); }
bool TWindowSettings::KeepRatio() { return optionsWindow->keepRatioBox->isChecked(); }
int TWindowSettings::JpegQuality() { return optionsWindow->qualityEdit->Value(); }
std::string TWindowSettings::ThumbnailFolder() { return TextOf(optionsWindow->subfolderEdit); }
std::string TWindowSettings::ThumbnailPrefix() { return TextOf(optionsWindow->prefixEdit); }
bool TWindowSettings::UpdateOnly() { return mainWindow->updateOnlyRadio->isChecked(); }
bool TWindowSettings::Statistics() { return mainWindow->statisticsBox->isChecked(); }
bool TWindowSettings::Preview() { return mainWindow->previewBox->isChecked(); }
std::string TWindowSettings::PageTitle() { return TextOf(optionsWindow->pageTitleEdit); }
std::string TWindowSettings::PageName() { return TextOf(optionsWindow->pageNameEdit); }
int TWindowSettings::PicturesPerPage() { return optionsWindow->picturesPerPageEdit->Value(); }
int TWindowSettings::FirstPageNumber() { return optionsWindow->firstPageNumberEdit->Value(); }
int TWindowSettings::PictureBorder() { return optionsWindow->pictureBorderEdit->Value(); }
bool TWindowSettings::TableLayout() { return optionsWindow->tableBox->isChecked(); }
int TWindowSettings::TableColumns() { return optionsWindow->tableColumnsEdit->Value(); }
int TWindowSettings::TableBorder() { return optionsWindow->tableBorderEdit->Value(); }
int TWindowSettings::TableAlignmentIndex() {
  return optionsWindow->tableAlignCombo->currentIndex();
}
bool TWindowSettings::ShowFileSize() { return optionsWindow->fileSizeBox->isChecked(); }

std::vector<std::string> TWindowSettings::HeaderLines() {
  if (!optionsWindow->headerBox->isChecked()) return {};
  return MemoLines(optionsWindow->headerMemo);
}

std::vector<std::string> TWindowSettings::FooterLines() {
  if (!optionsWindow->footerBox->isChecked()) return {};
  return MemoLines(optionsWindow->footerMemo);
}

std::array<std::string, 5> TWindowSettings::MetaContents() {
  const OptionsWindow* o = optionsWindow;
  return {TextOf(o->keywordsEdit), TextOf(o->descriptionEdit), TextOf(o->categoryEdit),
          TextOf(o->authorEdit), TextOf(o->copyrightEdit)};
}

std::uint32_t TWindowSettings::BackgroundColor() { return optionsWindow->backgroundColour.Color; }
std::uint32_t TWindowSettings::TextColor() { return optionsWindow->textColour.Color; }
std::string TWindowSettings::Version() { return aboutWindow->VersionHint(); }
std::string TWindowSettings::LanguageText(int key) { return Text(key); }

void TWindowReporter::SetBusy(bool busy) {
  if (busy) {
    errorsBefore_ = CounterValue(mainWindow->errorCountLabel);
    ::SetBusy(true);
    mainWindow->searchAnimation->show();
    mainWindow->searchAnimation->SetActive(true);
    return;
  }
  mainWindow->searchAnimation->SetActive(false);
  mainWindow->searchAnimation->hide();
  mainWindow->progressGauge->hide();
  mainWindow->progressGauge->setValue(0);
  ::SetBusy(false);
}

bool TWindowReporter::AbortRequested() { return ::AbortRequested; }
void TWindowReporter::ProcessEvents() { platform::ProcessMessages(); }

void TWindowReporter::ShowCounters(const RunCounters& c) {
  mainWindow->progressGauge->setMaximum(c.total);
  mainWindow->progressGauge->setValue(c.progress);
  mainWindow->progressGauge->show();
  SetCounter(mainWindow->totalCountLabel, c.total);
  SetCounter(mainWindow->writtenCountLabel, c.written);
  SetCounter(mainWindow->handledCountLabel, c.handled);
  SetCounter(mainWindow->errorCountLabel, static_cast<std::int64_t>(errorsBefore_) + c.errors);
}

void TWindowReporter::ActionLine(int key, const std::string& subject) {
  AddActionLine(key, subject);
}

void TWindowReporter::ErrorLine(int key, const std::string& subject) { AddErrorLine(key, subject); }

void TWindowReporter::ShowPreview(const formats::Image& image) {
  const QImage view(image.pixels.data(), image.width, image.height,
                    static_cast<qsizetype>(image.Stride()), QImage::Format_RGB888);
  mainWindow->previewImage->setPixmap(QPixmap::fromImage(view.copy()));
}

void TWindowReporter::StartStatistics() { StartRunStatistics(); }

void TWindowReporter::RecordTick(std::uint32_t ownMs, std::uint32_t runMs) {
  ::RecordTick(ownMs, runMs);
}

void TWindowReporter::UpdateStatistics() { ::UpdateStatistics(); }

void GenerateThumbnails() {
  TWindowSettings settings;
  TWindowReporter reporter;
  GenerateThumbnails(settings, reporter);
}

void GenerateHtmlPages() {
  TWindowSettings settings;
  TWindowReporter reporter;
  GenerateHtmlPages(settings, reporter);
}
