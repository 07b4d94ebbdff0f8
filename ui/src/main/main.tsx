import { nativeCore } from "../shared/core";
import { startPage } from "../shared/page";
import "../shared/ui/theme.css";
import "./main.css";
import { App } from "./App";

void startPage(nativeCore, () => <App />, document.getElementById("root")!);
