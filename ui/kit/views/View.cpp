#include "ui/kit/views/View.h"

#include <deque>
#include <memory>

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVariant>

namespace kelvo {

namespace {

constexpr const char* kWasTransparent = "kelvoTransparentBeforeAlpha";
constexpr const char* kHiddenByAlpha = "kelvoHiddenByAlpha";

// An invisible view lets touches through to what lies under it, as on the device; a view
// that was transparent for touches of its own stays so when it shows again.
void passTouches(QWidget* view, bool invisible) {
    QVariant before = view->property(kWasTransparent);
    if (invisible && !before.isValid()) {
        view->setProperty(kWasTransparent, view->testAttribute(Qt::WA_TransparentForMouseEvents));
        view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    } else if (!invisible && before.isValid()) {
        view->setAttribute(Qt::WA_TransparentForMouseEvents, before.toBool());
        view->setProperty(kWasTransparent, QVariant());
    }
}

// An invisible view is hidden as well, and shown again when it becomes visible, unless it
// was hidden before. Qt would otherwise count the opaque children of a view faded by an
// effect as covering what lies under them: a view kept at alpha 0 over the screen (the
// viewer) stopped what changed under it from reaching the window.
void hideWhileInvisible(QWidget* view, bool invisible) {
    QVariant before = view->property(kHiddenByAlpha);
    if (invisible && !before.isValid() && !view->isHidden()) {
        view->setProperty(kHiddenByAlpha, true);
        view->hide();
    } else if (!invisible && before.isValid()) {
        view->setProperty(kHiddenByAlpha, QVariant());
        view->show();
    }
}

constexpr const char* kTagProperty = "kelvoTag";
constexpr const char* kScreenRootProperty = "kelvoScreenRoot";
constexpr const char* kRecordProperty = "kelvoRecord";
constexpr const char* kAnimationName = "kelvoAnimation";
// An animation's finished handler may start the view's next one, which then ends as well; a
// handler that always starts another would otherwise never let the caller go.
constexpr int kMostChainedEnds = 8;

QAbstractAnimation* runningAnimation(QWidget* view) {
    const auto groups =
        view->findChildren<QParallelAnimationGroup*>(kAnimationName, Qt::FindDirectChildrenOnly);
    for (QParallelAnimationGroup* group : groups) {
        if (group->state() != QAbstractAnimation::Stopped) {
            return group;
        }
    }
    return nullptr;
}

// Breadth first from root; `enter` says whether a descendant is looked at (and searched).
QWidget* findTag(QWidget* root, int tag, bool (*enter)(const QWidget*)) {
    if (!root) {
        return nullptr;
    }
    std::deque<QWidget*> queue{root};
    while (!queue.empty()) {
        QWidget* view = queue.front();
        queue.pop_front();
        if (View::tag(view) == tag) {
            return view;
        }
        for (QObject* child : view->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && enter(widget)) {
                queue.push_back(widget);
            }
        }
    }
    return nullptr;
}

bool anyView(const QWidget*) {
    return true;
}

bool sameScreen(const QWidget* view) {
    return !View::isScreenRoot(view);
}

// Shared and never changed once set: copying the property is a pointer copy, and nothing
// is turned into text and back.
struct ViewRecord {
    std::shared_ptr<const Json> json;
};
}  // namespace
}  // namespace kelvo

Q_DECLARE_METATYPE(kelvo::ViewRecord)

namespace kelvo {

void View::setTag(QWidget* view, int tag) {
    view->setProperty(kTagProperty, tag);
}

int View::tag(const QWidget* view) {
    return view->property(kTagProperty).toInt();
}

QWidget* View::viewWithTag(QWidget* root, int tag) {
    return findTag(root, tag, anyView);
}

QWidget* View::viewWithTagInScreen(QWidget* root, int tag) {
    return findTag(root, tag, sameScreen);
}

void View::markScreenRoot(QWidget* view) {
    view->setProperty(kScreenRootProperty, true);
}

bool View::isScreenRoot(const QWidget* view) {
    return view->property(kScreenRootProperty).toBool();
}

void View::setRecord(QWidget* view, const Json& record) {
    view->setProperty(kRecordProperty,
                      QVariant::fromValue(ViewRecord{std::make_shared<const Json>(record)}));
}

Json View::record(const QWidget* view) {
    QVariant carried = view ? view->property(kRecordProperty) : QVariant();
    if (carried.metaType() != QMetaType::fromType<ViewRecord>()) {
        return nullptr;
    }
    auto json = carried.value<ViewRecord>().json;
    return json ? *json : Json(nullptr);
}

bool View::hasRecord(const QWidget* view) {
    return view && view->property(kRecordProperty).metaType() == QMetaType::fromType<ViewRecord>();
}

void View::setPlainToolTip(QWidget* view, const QString& text) {
    view->setToolTip(text.isEmpty()
                         ? QString()
                         : "<p style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</p>");
}

void View::setFrame(QWidget* view, const QRect& frame) {
    endAnimation(view);
    view->setGeometry(frame);
}

void View::setOrigin(QWidget* view, int x, int y) {
    endAnimation(view);
    view->move(x, y);
}

void View::moveCenterBy(QWidget* view, int dx, int dy) {
    endAnimation(view);
    view->move(view->x() + dx, view->y() + dy);
}

void View::setAlpha(QWidget* view, double alpha) {
    endAnimation(view);
    passTouches(view, alpha < kTouchableAlpha);
    hideWhileInvisible(view, alpha < kTouchableAlpha);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (alpha >= 1.0) {
        if (effect) {
            view->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, alpha));
}

double View::alpha(const QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void View::addSubview(QWidget* parent, QWidget* view) {
    if (view->parentWidget() != parent) {
        QRect frame = view->geometry();
        view->setParent(parent);
        view->setGeometry(frame);
    }
    view->raise();
    view->show();
}

void View::removeFromSuperview(QWidget* view) {
    view->hide();
    view->setParent(nullptr);
}

void View::sendSubviewToBack(QWidget* view) {
    view->lower();
}

void View::endAnimation(QWidget* view) {
    for (int i = 0; i < kMostChainedEnds; ++i) {
        QAbstractAnimation* running = runningAnimation(view);
        if (!running) {
            return;
        }
        // at its last moment the animation applies its end values, stops and says finished
        running->setCurrentTime(running->totalDuration());
    }
}

void View::animate(QWidget* view, double seconds, const std::function<void()>& changes,
                   const std::function<void()>& finished) {
    endAnimation(view);
    QRect before = view->geometry();
    double alphaBefore = alpha(view);
    changes();
    QRect after = view->geometry();
    double alphaAfter = alpha(view);
    if (seconds <= 0 || (before == after && alphaBefore == alphaAfter)) {
        if (finished) {
            finished();
        }
        return;
    }
    // the end state is known; play the way there
    auto* group = new QParallelAnimationGroup(view);
    group->setObjectName(kAnimationName);
    if (before != after) {
        auto* move = new QPropertyAnimation(view, "geometry", group);
        move->setDuration(static_cast<int>(seconds * 1000));
        move->setStartValue(before);
        move->setEndValue(after);
        move->setEasingCurve(QEasingCurve::Linear);
        group->addAnimation(move);
        view->setGeometry(before);
    }
    if (alphaBefore != alphaAfter) {
        setAlpha(view, alphaBefore < 1.0 ? alphaBefore : 0.999);
        // the way in is seen, though the view takes touches only once it has come
        hideWhileInvisible(view, false);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        auto* fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(static_cast<int>(seconds * 1000));
        fade->setStartValue(alphaBefore);
        fade->setEndValue(alphaAfter);
        group->addAnimation(fade);
    }
    QObject::connect(group, &QAbstractAnimation::finished, view, [view, alphaAfter, finished] {
        setAlpha(view, alphaAfter);
        if (finished) {
            finished();
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kelvo
