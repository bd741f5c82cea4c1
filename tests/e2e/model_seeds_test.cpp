// The seed corpora of the configuration and model-input fuzz targets are the
// text files the model fixture writes (see support/seed_corpus.h).
#include <gtest/gtest.h>

#include "e2e/model_fixture.h"
#include "support/kivo_run.h"
#include "support/seed_corpus.h"

namespace {

TEST(ModelSeeds, CorporaAreTheFixturesFiles) {
  model_e2e::ModelFolder m;
  m.Write();
  model_e2e::ModelFolder drawn(3);
  drawn.stochastic = true;
  drawn.outfix = {'e', 'd', 'i'};
  drawn.order = {3, 1, 2};
  drawn.Write();
  auto file = [](const model_e2e::ModelFolder& f, const char* name) {
    return SeedText(model_e2e::ReadFile(f.Path(name)));
  };
  ExpectSeed("run_config", "run.cfg", file(m, "run.cfg"));
  ExpectSeed("run_config", "stochastic.cfg", file(drawn, "run.cfg"));
  ExpectSeed("run_config", "default.cfg", SeedText(ConfigText(DefaultConfigValues())));
  ExpectSeed("run_config", "sectors.ttl", file(drawn, "sectors.ttl"));
  for (const char* name : {"pce.eqn", "import.eqn", "triang.iv", "PCESpread.dat"}) {
    ExpectSeed("model_inputs", name, file(m, name));
  }
  ExpectSeed("model_inputs", "three_sectors.eqn", file(drawn, "pce.eqn"));
}

}  // namespace
