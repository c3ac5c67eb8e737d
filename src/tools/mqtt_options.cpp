/*
 * Declares the MQTT options on the caller's parser and the dependencies between them. Values land
 * directly in MqttArguments, which must outlive the parse; an option not given leaves its string
 * empty, and MqttLink::make reads that as absent or as a cue to use the default.
 */
#include "tools/mqtt_options.h"

namespace brevant::tools {

void defineMqttOptions(CLI::App& app, MqttArguments& into) {
  CLI::Option* url =
      app.add_option("--mqtt", into.url,
                     "Publish the outputs, the inputs and the run, retained, to the MQTT broker at URL "
                     "(mqtt://host[:port] or mqtts://host[:port] for TLS), with Home Assistant discovery; "
                     "the run goes on the same without the broker")
          ->type_name("URL");
  CLI::Option* user = app.add_option("--mqtt-user", into.user, "Log in to the broker as NAME")->type_name("NAME");
  CLI::Option* password =
      app.add_option("--mqtt-password-file", into.passwordFile,
                     "Read the broker password from the first line of FILE, which only its owner may read; "
                     "without it, from the environment variable " +
                         std::string(kMqttPasswordVariable))
          ->type_name("FILE");
  CLI::Option* ca = app.add_option("--mqtt-ca", into.ca,
                                   "Check the broker's TLS certificate against the CA certificates in "
                                   "FILE instead of the system's; the certificate is always checked")
                        ->type_name("FILE");
  CLI::Option* topic =
      app.add_option("--mqtt-topic", into.topic, "Publish under PREFIX instead of lorimet/<host name>/card<N>")
          ->type_name("PREFIX");
  CLI::Option* commands =
      app.add_flag("--mqtt-commands", into.commands,
                   "Take commands from PREFIX/command (RUN_BY_CLOCK, RUN_BY_TIMER, STOP, ALL_OFF, RESET_COUNTER "
                   "1|2, TEST_OUTPUT N [SECONDS]) as the window's buttons would, replying on "
                   "PREFIX/command/result; needs --mqtt-user. The program then ends on a signal, not with the run");
  // Checked only for options actually given: --mqtt-topic hall without --mqtt is a usage error,
  // while --mqtt alone is enough.
  for (CLI::Option* o : {user, password, ca, topic, commands}) o->needs(url);
  commands->needs(user);
  // MqttLink::make opens the password file only when there is a user, so without this rule a lone
  // --mqtt-password-file would be silently ignored.
  password->needs(user);
}

}  // namespace brevant::tools
