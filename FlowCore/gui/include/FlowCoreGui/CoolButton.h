#pragma once
// TCoolButton: the information button (a letter i in a speech bubble) of a locked property tool
// window. Grey i normally, blue i under the mouse, the blue bubble shrunk by 2 pixels on each
// side while pressed. The magenta background of its pictures is transparent; it sizes itself to
// its picture.

#include <QLabel>
#include <functional>

#include "FlowCoreGui/Export.h"

namespace FlowGui {

class FLOWGUI_API TCoolButton : public QLabel {
public:
    explicit TCoolButton(QWidget* owner = nullptr);
    ~TCoolButton() override;

    // Kept null, never read.
    QObject* Images() const { return m_images; }
    void SetImages(QObject* images) { m_images = images; }
    // 0 the normal picture, 1 the hover picture; setting it loads the picture.
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    // Stored only.
    int ImageHotIndex() const { return m_imageHotIndex; }
    void SetImageHotIndex(int index) { m_imageHotIndex = index; }

    std::function<void()> OnClick;

    // The library's button pictures: 101 (normal), 102 (hover); 24 x 24, magenta background
    // (kept opaque here; the button makes it transparent). Null for other ids.
    static QImage Picture(int resourceId);
    static constexpr QRgb kMagenta = 0xFFFF00FF;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Show(const QImage& picture);

    QObject* m_images = nullptr;
    int m_imageIndex = 0;
    int m_imageHotIndex = 0;
};

} // namespace FlowGui
