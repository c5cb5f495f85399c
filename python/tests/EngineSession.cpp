// The deformer engine driven through its C++ interface, for the module's tests to compare with:
//   python_engine_session IN OUT COMMAND...
// with the commands box FLAG X0 Y0 Z0 X1 Y1 Z1, setup NEIGHBOURS, translate X Y Z,
// rotate ANGLE OX OY OZ DX DY DZ, resample, fair ITERATIONS TIMESTEP DAMPING NEIGHBOURS, restore.
// Each step is what the tool applies: the smooth blending function in force, then the step.
#include "CoreTools.h"
#include "DeformerEngine.h"
#include "HandleFrame.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "SurfelFileReader.h"
#include "SurfelFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

float number(char** argv, int& i)
{
    return std::strtof(argv[i++], nullptr);
}

Vector3D vector(char** argv, int& i)
{
    const float x = number(argv, i), y = number(argv, i), z = number(argv, i);
    return Vector3D(x, y, z);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN OUT COMMAND...\n", argv[0]);
        return 2;
    }
    SurfelFileReadResult read = SurfelFileReader::read(QString::fromLocal8Bit(argv[1]));
    if (!read.object) {
        std::fprintf(stderr, "%s\n", qPrintable(read.error));
        return 1;
    }
    Object* object = Scene::getInstance()->addObject(std::move(read.object));
    DeformerEngine engine;
    for (int i = 3; i < argc;) {
        const std::string command = argv[i++];
        if (command == "box") {
            const auto flag = std::uint32_t(std::atoi(argv[i++]));
            const Vector3D low = vector(argv, i);
            CoreTools::getInstance()->getSelectionTool()->setInsideBox(flag, low, vector(argv, i), true);
        } else if (command == "setup") {
            if (engine.setUp(object, unsigned(std::atoi(argv[i++])), {}) != DeformerEngine::SetUpResult::ready)
                return 3;
        } else if (command == "translate" || command == "rotate") {
            HandleTransformation step{};
            if (command == "translate") {
                step.translationEnabled = true;
                step.translation = vector(argv, i);
            } else {
                step.rotationEnabled = true;
                step.angle = number(argv, i);
                const Vector3D origin = vector(argv, i);
                setRotationFrame(step, origin, vector(argv, i));
            }
            engine.refreshBlendValues(SMOOTH);
            engine.applyStep(step);
        } else if (command == "resample") {
            engine.resample(2.0f, nullptr, {});
        } else if (command == "fair") {
            DeformerEngine::FairingSettings settings{};
            settings.iterations = std::atoi(argv[i++]);
            settings.timeStep = number(argv, i);
            settings.damping = number(argv, i);
            settings.nOfNeighbours = unsigned(std::atoi(argv[i++]));
            DeformerEngine::fair(object->getSurfelCollection(), settings, {});
        } else if (command == "restore") {
            engine.restoreSetUpShape();
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
    }
    QString error;
    if (!SurfelFileWriter::write(*object, QString::fromLocal8Bit(argv[2]), false, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    engine.releaseRecords();
    return 0;
}
