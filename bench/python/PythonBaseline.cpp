// Times what bench_python.py times from Python, through the C++ interfaces:
//   bench_python_baseline FILE OPENS STEPS
// prints "open SECONDS" (the median of OPENS opens of FILE) and "step SECONDS" (the median of STEPS
// deformer steps on it, the lowest fifth in y fixed and the highest fifth the handle).
#include "CoreTools.h"
#include "DeformerEngine.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "SurfelFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

template <class Work>
double medianSeconds(int repeats, Work work)
{
    std::vector<double> seconds;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<Object> opened;
    const double open = medianSeconds(std::atoi(argv[2]), [&] { opened = SurfelFileReader::read(path).object; });
    if (!opened)
        return 1;
    std::printf("open %.9f\n", open);

    Object* object = Scene::getInstance()->addObject(std::move(opened));
    Vector3D low, high;
    object->getBoundingBox(low, high);
    const float fifth = (high.y - low.y) / 5;
    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    selection->setInsideBox(1, Vector3D(low.x, low.y, low.z), Vector3D(high.x, low.y + fifth, high.z), true);
    selection->setInsideBox(2, Vector3D(low.x, high.y - fifth, low.z), high, true);
    DeformerEngine engine;
    if (engine.setUp(object, 50, {}) != DeformerEngine::SetUpResult::ready)
        return 3;
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = Vector3D(0.0f, 0.001f, 0.0f);
    const double seconds = medianSeconds(std::atoi(argv[3]), [&] {
        engine.refreshBlendValues(SMOOTH);
        engine.applyStep(step);
    });
    std::printf("step %.9f\n", seconds);
    engine.releaseRecords();
    return 0;
}
