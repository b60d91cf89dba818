#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QRect>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;

namespace rasterra {

struct TGlobalVars;
class WatermarkImagePreview;
class WatermarkTextPreview;

/// "Effects": resize, flip, rotate and the two watermarks of the effect
/// chain. Loaded from the settings record when opened; StoreToSettings runs
/// on OK and before a preview.
class TFormEffects : public QDialog {
  Q_OBJECT

 public:
  enum Page { kResize, kFlip, kRotate, kWatermarkImage, kWatermarkText, kPageCount };

  TFormEffects(TGlobalVars& vars, QWidget* parent = nullptr);

  void LoadFromSettings();
  /// Copies every control into its field, in the order of the pages. A
  /// number that does not parse raises std::invalid_argument; the fields
  /// stored before it keep their new values.
  void StoreToSettings();
  /// The same into another record.
  void StoreTo(TGlobalVars& vars) const;
  /// Draws the text watermark as the controls stand, through the chain's own step.
  void RebuildTextPreview();
  /// StoreToSettings, showing a failed number in a message box over `owner`
  /// (false then).
  bool StoreReportingErrors(QWidget& owner);
  /// False after showing the message of the first failing check.
  bool Validate();

  /// Called by "&Preview" after the values were validated, with what stores
  /// them: the preview stores them once it knows it has a file to show.
  using PreviewHandler = std::function<void(const std::function<bool()>& storeSettings)>;
  void SetPreviewHandler(PreviewHandler handler) { m_preview = std::move(handler); }
  /// Picks the watermark image file (tests replace the open dialog).
  void SetImageChooser(std::function<QString(QWidget*, const QString&)> chooser) { m_chooseImage = std::move(chooser); }

  // Controls, for the main window's tests and screenshots.
  QTabWidget* Pages() const { return m_pages; }
  QCheckBox* CheckBoxResize = nullptr;
  QComboBox* ComboBoxResampleFilter = nullptr;
  QRadioButton* RadioButtonInPixels = nullptr;
  QRadioButton* RadioButtonInPercentage = nullptr;
  QRadioButton* RadioButtonResizeBased = nullptr;
  QStackedWidget* SizePages = nullptr;
  QCheckBox* CheckBoxFastDownscale = nullptr;
  QSpinBox* EditNewWidth = nullptr;
  QSpinBox* EditNewHeight = nullptr;
  QComboBox* ComboBoxPickSize = nullptr;
  QSpinBox* EditPercentage = nullptr;
  QComboBox* ComboBoxPercentage = nullptr;
  QComboBox* ComboBoxPredefined = nullptr;
  QSpinBox* EditResizeBased = nullptr;
  QComboBox* ComboBoxResizeBased = nullptr;
  QRadioButton* RadioButtonFitInBox = nullptr;
  QRadioButton* RadioButtonMegapixels = nullptr;
  QSpinBox* EditBoxWidth = nullptr;
  QSpinBox* EditBoxHeight = nullptr;
  QDoubleSpinBox* EditMegapixels = nullptr;
  QCheckBox* CheckBoxNoEnlarge = nullptr;
  QCheckBox* CheckBoxFlip = nullptr;
  QCheckBox* CheckBoxFlipHorizontally = nullptr;
  QCheckBox* CheckBoxFlipVertically = nullptr;
  QCheckBox* CheckBoxRotate = nullptr;
  QRadioButton* RadioButtonRotatex90 = nullptr;
  QRadioButton* RadioButtonRotate90 = nullptr;
  QRadioButton* RadioButtonRotatex180 = nullptr;
  QCheckBox* CheckBoxAddWatermark = nullptr;
  QLineEdit* EditWatermark = nullptr;
  QToolButton* ButtonBrowse = nullptr;
  QSlider* TrackBarTransparency = nullptr;
  QSpinBox* EditTransparency = nullptr;
  QComboBox* cmbPosition = nullptr;
  QSpinBox* EditXOffset = nullptr;
  QSpinBox* EditYOffset = nullptr;
  WatermarkImagePreview* ImageEnView = nullptr;
  QCheckBox* CheckBoxAddWatermarkText = nullptr;
  QPlainTextEdit* MemoText = nullptr;
  QToolButton* SpeedButtonLeftAlign = nullptr;
  QToolButton* SpeedButtonCenterAlign = nullptr;
  QToolButton* SpeedButtonRightAlign = nullptr;
  QCheckBox* CheckBoxTextShadow = nullptr;
  QCheckBox* CheckBoxBackground = nullptr;
  QToolButton* ColorSelect = nullptr;
  QToolButton* ButtonFontColor = nullptr;
  QLabel* LabelFont = nullptr;
  QComboBox* cmbPositionTxt = nullptr;
  QSpinBox* EditTextXOffset = nullptr;
  QSpinBox* EditTextYOffset = nullptr;
  QSpinBox* EditTextWidth = nullptr;
  QSpinBox* EditTextHeight = nullptr;
  QSlider* TrackBarTextTransparency = nullptr;
  QSpinBox* EditTextTransparency = nullptr;
  WatermarkTextPreview* ImageEnVect = nullptr;

  QColor BackgroundColor() const { return m_backgroundColor; }
  void SetBackgroundColor(QColor colour);
  /// The font the text watermark uses, with its colour.
  QFont TextFont() const { return m_font; }
  QColor TextFontColor() const { return m_fontColor; }
  void SetTextFont(const QFont& font, QColor colour);

 private:
  QWidget* CreateResizePage();
  QWidget* CreateFlipPage();
  QWidget* CreateRotatePage();
  QWidget* CreateWatermarkImagePage();
  QWidget* CreateWatermarkTextPage();
  QSpinBox* NumberEdit(int minimum, int maximum, bool digitsOnly);
  void UpdateTabIcon(Page page, bool enabled);

  // Handlers: each returns at once while m_updating is set.
  void CheckBoxResizeClick();
  void ResizeModeClick();
  void CheckBoxFlipClick();
  void CheckBoxRotateClick();
  void CheckBoxAddWatermarkClick();
  void CheckBoxAddWatermarkTextClick();
  void StandardSizePicked(QComboBox* list);
  void ButtonBrowseClick();
  /// Loads the watermark image into the preview and measures it.
  void LoadWatermarkPreview(const QString& path);
  void cmbPositionChange();
  void WatermarkOffsetChange();
  void WatermarkReleased();
  void WatermarkTransparencyChange(int value);
  void cmbPositionTxtChange();
  void TextBoxReleased(QRect box);
  void ButtonFontClick();
  void ButtonFontColorClick();
  void ColorSelectClick();
  void AlignmentClick();
  void PreviewClick();

  TGlobalVars& m_vars;
  bool m_updating = false;
  QTabWidget* m_pages = nullptr;
  QLabel* m_filterLabel = nullptr;
  std::vector<QWidget*> m_watermarkImageControls;
  std::vector<QWidget*> m_watermarkTextControls;
  QColor m_backgroundColor;
  QFont m_font;
  QColor m_fontColor;
  PreviewHandler m_preview;
  // Picks a watermark image, starting in the given folder.
  std::function<QString(QWidget*, const QString&)> m_chooseImage;
};

/// The Effects command: create, centre over `owner`, load, show modally,
/// store on OK. `preview` runs the conversion preview on "&Preview".
void ShowEffectsDialog(QWidget& owner, TGlobalVars& vars, TFormEffects::PreviewHandler preview);

}  // namespace rasterra
