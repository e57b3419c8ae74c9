// Registration of the Kafka stream object type.
#pragma once

namespace kafka {

// "sp.kafka" (key "addr", "connrand"). Call once at package set-up; later
// calls do nothing.
void Register();

}  // namespace kafka
